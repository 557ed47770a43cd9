#pragma once

#include "screens/car/car_edit_controller.h"
#include "ui/screen_frame.h"

#include <QList>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;

namespace velumo {

class AppBar;
class AppTextField;
class IconButton;
class IconView;
class PictureTile;
class RoundedCard;

/** The car editor: a new car or a stored one on a working copy, with its picture, colour, the
 *  "Active car" box, the text fields, the three configuration lists and the figures of the energy
 *  model (see CarEditController). Opened with `navigateWithScaleTransition`; it closes itself. */
class CarEditScreen : public BackgroundPage, public CarEditView {
    Q_OBJECT
public:
    CarEditScreen(const CarData &car, std::function<void()> onChange, QWidget *parent = nullptr);
    ~CarEditScreen() override;

    [[nodiscard]] CarEditController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] AppTextField *fieldWidget(CarField field) const { return m_fields[std::size_t(field)]; }
    [[nodiscard]] QCheckBox *activeBox() const { return m_active; }
    [[nodiscard]] QComboBox *tyreList() const { return m_tyre; }
    [[nodiscard]] QComboBox *roofList() const { return m_roof; }
    [[nodiscard]] QComboBox *trailerList() const { return m_trailer; }
    [[nodiscard]] IconButton *colorButton() const { return m_colorButton; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] QWidget *pictureTile() const;
    [[nodiscard]] QScrollArea *body() const { return m_scroll; }

    /** Opens the colour dialog (the colour button). */
    QCoro::Task<> chooseColor();

    // CarEditView
    [[nodiscard]] bool isShown() const override { return !m_closed; }
    void close() override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override;
    QCoro::Task<std::optional<QByteArray>> pickPicture() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void render();
    void applyScale();
    AppTextField *addField(QLayout *layout, CarField field, std::optional<Icon> icon, const QString &suffix);

    CarEditController *m_controller;
    AppBar *m_appBar = nullptr;
    RoundedCard *m_card = nullptr;
    QScrollArea *m_scroll = nullptr;
    PictureTile *m_picture = nullptr;
    IconButton *m_colorButton = nullptr;
    IconButton *m_save = nullptr;
    IconButton *m_delete = nullptr;
    QCheckBox *m_active = nullptr;
    QComboBox *m_tyre = nullptr;
    QComboBox *m_roof = nullptr;
    QComboBox *m_trailer = nullptr;
    std::array<AppTextField *, kCarFieldCount> m_fields{};
    QList<IconView *> m_figureIcons;
    bool m_closed = false;
};

} // namespace velumo
