#pragma once

#include "model/charging_station.h"
#include "model/enums.h"
#include "model/place_data.h"
#include "platform/image_picker.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velumo {

/** What the place editor asks of the user; the screen answers with the shared dialogs and the
 *  picture picker, tests with a fake that answers at once. */
class PlaceEditPrompts {
public:
    virtual ~PlaceEditPrompts() = default;
    /** The found-places dialog: the chosen hit, or nothing. */
    [[nodiscard]] virtual QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) = 0;
    /** The charging-station choice dialog: the chosen station, or nothing. */
    [[nodiscard]] virtual QCoro::Task<std::optional<ChargingStation>>
    chooseChargingStation(QList<ChargingStation> stations) = 0;
    /** The yes/no question before a deletion: true for yes. */
    [[nodiscard]] virtual QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel,
                                                    QString noLabel) = 0;
    /** A picture from the picture library, or nothing. */
    [[nodiscard]] virtual QCoro::Task<std::optional<PickedImage>> pickImage() = 0;
};

/** The colour of the editor's bar and of a new place's card until the user picks one. */
inline constexpr QRgb kPlaceEditScreenColor = 0xFF27385C;

/** The picture a place saved without one of its own gets. */
inline constexpr const char *kOwnLocationImageAsset = "assets/images/ownLocation.png";

/** The place editor's actions and state, without any widget.
 *
 *  It edits a copy of the place (`place()`, kept by a shared pointer, so that a station search still
 *  running holds it); the global list changes only when the copy is saved. Saving, deleting and going
 *  back ask the screen to close (`closeRequested`) and then call the callback, except for the deletion
 *  of a place that was never saved, which only closes. Every action that waits stops quietly when the
 *  editor went away meanwhile. */
class PlaceEditController : public QObject {
    Q_OBJECT
public:
    PlaceEditController(const PlaceData &place, std::shared_ptr<PlaceEditPrompts> prompts,
                        std::function<void()> onClose, QObject *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<PlaceData> &place() const { return m_place; }
    [[nodiscard]] QColor screenColor() const { return m_screenColor; }
    /** The colour of the card and the picture frame: the screen colour while the place is new, the
     *  place's own afterwards. */
    [[nodiscard]] QColor shownColor() const;
    [[nodiscard]] bool isClosed() const { return m_closed; }

    /** `placeSearchGoogle`: asks the Google place search; one hit is taken at once, none or several
     *  are offered in the found-places dialog. A place of the charging-station type then searches
     *  its station. An error of the search ends it and reaches the caller. */
    QCoro::Task<> placeSearchGoogle(QString text);
    /** `applyFoundPlace`: the hit's name, address, street, postcode, description, remarks (the
     *  map link) and position, in the screen colour; the place keeps its id, owner, type, city,
     *  country, stations and picture. */
    void applyFoundPlace(const PlaceData &hit);
    /** `placeChargingStationSearch`: the stations within `distanceSearchForChargingStations` of the
     *  place's position, with the default route configuration; one is linked at once, none or
     *  several are offered in the choice dialog. */
    QCoro::Task<> placeChargingStationSearch();
    /** The type drop-down: sets the type; the charging-station type then searches its station
     *  (the screen does not wait for it), any other type drops both station ids. */
    QCoro::Task<> changePlaceType(PlaceType type);
    /** `pickPlaceImage`: a picture from the library becomes the place's picture. */
    QCoro::Task<> pickPlaceImage();
    /** The colour dialog's every change: the screen colour and the place's colour. */
    void setColor(const QColor &color);
    void setName(const QString &name);
    void setDescription(const QString &description);
    void setRemarks(const QString &remarks);

    /** `placeSave`: the signed-in user's place, with the own-location picture when it has none,
     *  stored (`storePlace`); then the editor closes. */
    QCoro::Task<> placeSave();
    /** `placeDeleteWithConfirm`: a new place only closes the editor; a saved one is deleted after a
     *  yes (`placeListDelete`). */
    QCoro::Task<> placeDeleteWithConfirm();
    /** The back button: the copy is dropped. */
    void back();

Q_SIGNALS:
    void stateChanged();
    /** The screen closes; emitted once. */
    void closeRequested();

private:
    void close(bool callBack);
    void changed() { Q_EMIT stateChanged(); }

    std::shared_ptr<PlaceData> m_place;
    std::shared_ptr<PlaceEditPrompts> m_prompts;
    std::function<void()> m_onClose;
    QColor m_screenColor = QColor::fromRgba(kPlaceEditScreenColor);
    bool m_closed = false;
};

} // namespace velumo
