#pragma once

#include "model/triplog.h"
#include "ui/screen_frame.h"

#include <QMouseEvent>
#include <QStringList>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace velumo {

class IconView;

/** One trip log of the trip-log tab: a card in the trip log's colour whose column scrolls, with its
 *  name, type, reason, car, consumption, trip data, dates and the rows of every station. Every text
 *  is plain text. A click anywhere asks for the trip log's editor; the tile only tells. */
class TriplogTile : public RoundedCard {
    Q_OBJECT
public:
    explicit TriplogTile(std::shared_ptr<Triplog> triplog, QWidget *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<Triplog> &triplog() const { return m_triplog; }
    /** Every text the card shows, top to bottom (headings included). */
    [[nodiscard]] QStringList texts() const;
    /** The headings shown, in order ("Type of the trip", "Reason for the trip", …). */
    [[nodiscard]] QStringList headings() const;

Q_SIGNALS:
    void editRequested(const QString &triplogId);

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *addText(QVBoxLayout *column, const QString &text, Qt::Alignment alignment = Qt::AlignLeft);
    void addHeading(QVBoxLayout *column, const QString &heading);
    void applyScale();
    void elideName();

    std::shared_ptr<Triplog> m_triplog;
    QLabel *m_name;
    QList<QLabel *> m_texts;
    QList<QLabel *> m_headings;
    QList<IconView *> m_icons;
};

} // namespace velumo
