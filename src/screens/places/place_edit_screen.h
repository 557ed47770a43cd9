#pragma once

#include "screens/places/place_edit_controller.h"
#include "ui/screen_frame.h"

#include <functional>

class QComboBox;
class QLabel;

namespace velumo {

class AppTextField;
class IconButton;

/** The place editor: a card in the place's colour with the Google search, the picture (tap: choose
 *  another), the colour, save and delete buttons, the name, the type, the address found, the
 *  description and the remarks. The fields start empty and show the place's value as their label;
 *  every edit goes into the copy at once. The back button drops the copy. */
class PlaceEditScreen : public BackgroundPage {
    Q_OBJECT
public:
    /** Edits a copy of `place`; `onClose` runs after the editor closed by saving, deleting a saved
     *  place or going back. With `prompts` null the screen answers with its own dialogs. */
    PlaceEditScreen(const PlaceData &place, std::function<void()> onClose,
                    std::shared_ptr<PlaceEditPrompts> prompts = nullptr, QWidget *parent = nullptr);
    ~PlaceEditScreen() override;

    [[nodiscard]] PlaceEditController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] RoundedCard *card() const { return m_card; }
    [[nodiscard]] AppTextField *searchField() const { return m_search; }
    [[nodiscard]] AppTextField *nameField() const { return m_name; }
    [[nodiscard]] AppTextField *descriptionField() const { return m_description; }
    [[nodiscard]] AppTextField *remarksField() const { return m_remarks; }
    [[nodiscard]] QComboBox *typeBox() const { return m_type; }
    [[nodiscard]] QLabel *addressLabel() const { return m_address; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] IconButton *colorButton() const { return m_color; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void applyScale();
    void showColorDialog();

    PlaceEditController *m_controller;
    AppBar *m_appBar;
    RoundedCard *m_card;
    AppTextField *m_search;
    RoundedCard *m_pictureFrame;
    QLabel *m_picture;
    IconButton *m_color;
    IconButton *m_save;
    IconButton *m_delete;
    AppTextField *m_name;
    QComboBox *m_type;
    QLabel *m_address;
    AppTextField *m_description;
    AppTextField *m_remarks;
    QList<QLabel *> m_headings;
};

} // namespace velumo
