#pragma once

#include <QString>

namespace velumo {

class TileSource;
class TileStore;

/** Creates the map tile layer that every map view of the run shares: the configured tile server
 *  (VELUMO_TILES_URL, velumo.ini, or OpenStreetMap), read through the store "mapCache" of `store`
 *  (may be null: no cache). Called once by the start-up; a second call replaces the layer.
 *  `urlTemplate` empty: the configured one. */
void tileLayerInit(TileStore *store, const QString &urlTemplate = {});

/** The shared tile layer; null before tileLayerInit. */
[[nodiscard]] TileSource *tileLayer();

/** Destroys the shared layer (before its tile store goes away at the end of the run). */
void tileLayerRelease();

} // namespace velumo
