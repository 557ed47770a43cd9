#include "routing/encoded_polyline.h"

#include <cmath>
#include <cstdint>

namespace velumo {

namespace {

constexpr double kPrecision = 1e5;

/** Reads one zig-zag value starting at `pos`; advances `pos`. False when the text ends inside the
 *  value, holds a character outside the alphabet, or the value does not fit in 32 bits. */
bool readValue(std::string_view text, std::size_t &pos, std::int64_t &value)
{
    std::uint64_t result = 0;
    int shift = 0;
    while (true) {
        if (pos >= text.size())
            return false;
        const int c = static_cast<unsigned char>(text[pos++]) - 63;
        if (c < 0 || c > 63)
            return false;
        result |= std::uint64_t(c & 0x1F) << shift;
        shift += 5;
        if (c < 0x20)
            break;
        if (shift > 30) // a 32-bit value needs at most 7 chunks
            return false;
    }
    const auto half = std::int64_t(result >> 1);
    value = (result & 1) ? ~half : half;
    return true;
}

void writeValue(std::string &out, std::int64_t value)
{
    std::uint64_t v = value < 0 ? ~(std::uint64_t(value) << 1) : std::uint64_t(value) << 1;
    while (v >= 0x20) {
        out.push_back(char((0x20 | (v & 0x1F)) + 63));
        v >>= 5;
    }
    out.push_back(char(v + 63));
}

} // namespace

std::optional<QList<GeoPosition>> decodePolyline(std::string_view encoded)
{
    QList<GeoPosition> positions;
    // About four to six characters per position on real lines.
    positions.reserve(qsizetype(encoded.size() / 4 + 1));
    std::size_t pos = 0;
    std::int64_t lat = 0;
    std::int64_t lng = 0;
    while (pos < encoded.size()) {
        std::int64_t dLat = 0;
        std::int64_t dLng = 0;
        if (!readValue(encoded, pos, dLat) || !readValue(encoded, pos, dLng))
            return std::nullopt;
        lat += dLat;
        lng += dLng;
        if (lat < -9000000 || lat > 9000000 || lng < -18000000 || lng > 18000000)
            return std::nullopt;
        positions.append(GeoPosition{double(lat) / kPrecision, double(lng) / kPrecision});
    }
    return positions;
}

std::string encodePolyline(const QList<GeoPosition> &positions)
{
    std::string out;
    out.reserve(std::size_t(positions.size()) * 8);
    std::int64_t lastLat = 0;
    std::int64_t lastLng = 0;
    for (const GeoPosition &p : positions) {
        const auto lat = std::int64_t(std::llround(p.latitude * kPrecision));
        const auto lng = std::int64_t(std::llround(p.longitude * kPrecision));
        writeValue(out, lat - lastLat);
        writeValue(out, lng - lastLng);
        lastLat = lat;
        lastLng = lng;
    }
    return out;
}

} // namespace velumo
