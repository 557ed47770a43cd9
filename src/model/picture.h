#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace velumo {

/** The picture every car and new place shows until it has one of its own. */
inline constexpr QStringView kPlaceholderImageAsset = u"assets/images/placeholder.png";

/** A picture as data, not as a drawable image: one of the application's assets, named by its path,
 *  or the encoded bytes of an image file (PNG, JPEG) as a user stored it. The UI decodes it, with size
 *  limits, since the bytes may come from another user. The bytes are implicitly shared, so copies of a
 *  record share one picture. */
struct Picture {
    QString assetPath{};  ///< set for an asset, empty for encoded bytes
    QByteArray encoded{}; ///< the image file's bytes, empty for an asset

    [[nodiscard]] static Picture asset(QString path) { return Picture{std::move(path), {}}; }
    [[nodiscard]] static Picture fromEncoded(QByteArray bytes) { return Picture{{}, std::move(bytes)}; }
    [[nodiscard]] static Picture placeholder() { return asset(kPlaceholderImageAsset.toString()); }

    [[nodiscard]] bool isAsset() const { return !assetPath.isEmpty(); }

    bool operator==(const Picture &) const = default;
};

} // namespace velumo
