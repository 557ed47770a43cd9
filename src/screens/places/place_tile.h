#pragma once

#include "model/place_data.h"
#include "ui/screen_frame.h"

#include <QMouseEvent>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace velumo {

class IconButton;
class LinkText;

/** One place of the places tab: a card in the place's colour holding, from the top: the
 *  picture, the name, the four action buttons (navigate, calculate a route, share with a trusted
 *  user, publish to everyone), then the type, the description, the address and the remarks (whose
 *  web addresses open in the browser). A heading without text is left out. Every text is shown as
 *  plain text, since published and shared places come from other users. A click on the card beside
 *  the buttons asks for the place's editor. The tile only tells; the screen acts. */
class PlaceTile : public RoundedCard {
    Q_OBJECT
public:
    explicit PlaceTile(std::shared_ptr<PlaceData> place, QWidget *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<PlaceData> &place() const { return m_place; }
    [[nodiscard]] IconButton *navigateButton() const { return m_navigate; }
    [[nodiscard]] IconButton *calculateButton() const { return m_calculate; }
    [[nodiscard]] IconButton *shareButton() const { return m_share; }
    [[nodiscard]] IconButton *publishButton() const { return m_publish; }
    [[nodiscard]] QLabel *pictureLabel() const { return m_picture; }
    [[nodiscard]] LinkText *remarksText() const { return m_remarks; }
    /** The headings shown, in order ("Type of the place", "Description", …). */
    [[nodiscard]] QStringList headings() const;

Q_SIGNALS:
    void navigateRequested(const QString &placeId);
    void calculateRequested(const QString &placeId);
    void shareRequested(const QString &placeId);
    void publishRequested(const QString &placeId);
    void editRequested(const QString &placeId);

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addSection(QVBoxLayout *column, const QString &heading, QWidget *content);
    void applyScale();
    void elideName();

    std::shared_ptr<PlaceData> m_place;
    QLabel *m_picture;
    QLabel *m_name;
    IconButton *m_navigate;
    IconButton *m_calculate;
    IconButton *m_share;
    IconButton *m_publish;
    LinkText *m_remarks = nullptr;
    QList<QLabel *> m_headings;
};

} // namespace velumo
