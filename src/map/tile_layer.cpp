/*
 * Keeps one TileSource in a function-local static, so that creating, looking up and releasing the
 * layer work on the same owning pointer.
 */
#include "map/tile_layer.h"

#include "map/tile_source.h"
#include "platform/service_settings.h"

#include <memory>

namespace velumo {

namespace {

std::unique_ptr<TileSource> &sharedLayer()
{
    static std::unique_ptr<TileSource> layer;
    return layer;
}

} // namespace

void tileLayerInit(TileStore *store, const QString &urlTemplate)
{
    TileSourceOptions options;
    // The service settings are loaded only when the caller passes no template.
    options.urlTemplate = urlTemplate.isEmpty() ? loadServiceSettings().tileUrlTemplate : urlTemplate;
    sharedLayer() = std::make_unique<TileSource>(std::move(options), store);
}

TileSource *tileLayer()
{
    return sharedLayer().get();
}

void tileLayerRelease()
{
    sharedLayer().reset();
}

} // namespace velumo
