#include "platform/guidance.h"

namespace velumo {

namespace {

[[noreturn]] void fail()
{
    throw GuidanceUnavailableError();
}

/** The view controller of a platform without guidance: every call fails at once. */
class UnavailableGuidanceViewController final : public GuidanceViewController {
public:
    QCoro::Task<std::optional<GeoPosition>> myLocation() override
    {
        fail();
        co_return std::nullopt;
    }
    QCoro::Task<> followMyLocation() override
    {
        fail();
        co_return;
    }
    QCoro::Task<> stopFollowing() override
    {
        fail();
        co_return;
    }
    QCoro::Task<> setMarkers(QList<GuidanceMarker>) override
    {
        fail();
        co_return;
    }
    QCoro::Task<> showStationLayer(bool) override
    {
        fail();
        co_return;
    }
    QCoro::Task<> afterRoutePlanning() override
    {
        fail();
        co_return;
    }
    QCoro::Task<> addStopOverFromMarker(QString) override
    {
        fail();
        co_return;
    }
};

} // namespace

// Each operation is a coroutine that fails before its first suspension: the task is finished with the
// error when the call returns, so an awaiting caller sees it at once and a task nobody awaits hands it
// to the zone handler (the caller goes on).

QCoro::Task<bool> UnavailableGuidanceService::termsAccepted()
{
    fail();
    co_return false;
}

QCoro::Task<> UnavailableGuidanceService::showTermsDialog(QString, QString)
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::initializeSession()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::setAudioGuidance(bool)
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::setDestinations(GuidanceDestinations)
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::startGuidance()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::stopGuidance()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::endGuidance()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::cleanup()
{
    fail();
    co_return;
}

QCoro::Task<QList<GeoPosition>> UnavailableGuidanceService::travelledRoute()
{
    fail();
    co_return {};
}

QCoro::Task<std::shared_ptr<GuidanceSubscription>>
UnavailableGuidanceService::onNavInfo(std::function<void(GuidanceNavInfo)>)
{
    fail();
    co_return std::shared_ptr<GuidanceSubscription>();
}

QCoro::Task<QString> UnavailableGuidanceService::registerMarkerImage(QByteArray)
{
    fail();
    co_return QString();
}

QCoro::Task<> UnavailableGuidanceService::afterNavInfoSubscribed()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::afterViewCreated()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::continueToNextDestination()
{
    fail();
    co_return;
}

QCoro::Task<> UnavailableGuidanceService::showRouteOverview()
{
    fail();
    co_return;
}

std::shared_ptr<GuidanceViewController> UnavailableGuidanceService::viewController()
{
    return std::make_shared<UnavailableGuidanceViewController>();
}

std::shared_ptr<GuidanceService> makePlatformGuidanceService()
{
    return std::make_shared<UnavailableGuidanceService>();
}

} // namespace velumo
