// Draws the pictures of the car screens: assets/images/cars.png (the background of the cars tab,
// the car editor and the consumption screen: a row of electric cars at charging posts at night) and
// assets/images/ElectricCar.jpg (the picture a car gets when it is saved without one of its own).
// Nothing is copied from anywhere; run it again after changing it:
//
//   g++ -std=c++20 -fPIC tools/make_car_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkcars
//   QT_QPA_PLATFORM=offscreen /tmp/mkcars assets/images

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

const QColor kNavy = QColor::fromRgb(0x27385C);
const QColor kDeep = QColor::fromRgb(0x0F1729);
const QColor kAmber = QColor::fromRgb(0xFFC107);

/** A compact electric car seen from the side, facing right, its wheels standing on `ground`;
 *  `length` is the car's length in pixels. */
void paintCar(QPainter &p, double left, double ground, double length, const QColor &body, const QColor &glass)
{
    // Every point below is a fraction of the length, measured right from `left` and up from
    // `ground`, so the car scales as a whole. At 384 pixels a wheel has a radius of about 33 and
    // the roof is about 165 above the ground.
    const double l = length;
    const double wheel = l * 0.085;
    QPainterPath shape;
    // The lower edge of the body lies a tenth of a wheel radius below the axles. No wheel arches
    // are cut; the wheels are painted last and cover the body there.
    shape.moveTo(left + l * 0.02, ground - wheel * 0.9);
    shape.lineTo(left + l * 0.02, ground - l * 0.20);
    shape.cubicTo(left + l * 0.03, ground - l * 0.25, left + l * 0.10, ground - l * 0.26, left + l * 0.18,
                  ground - l * 0.27);
    shape.cubicTo(left + l * 0.28, ground - l * 0.40, left + l * 0.36, ground - l * 0.43, left + l * 0.52,
                  ground - l * 0.43);
    shape.cubicTo(left + l * 0.64, ground - l * 0.43, left + l * 0.72, ground - l * 0.36, left + l * 0.80,
                  ground - l * 0.29);
    shape.cubicTo(left + l * 0.93, ground - l * 0.27, left + l * 0.99, ground - l * 0.24, left + l * 0.99,
                  ground - l * 0.17);
    shape.lineTo(left + l * 0.99, ground - wheel * 0.9);
    shape.closeSubpath();
    // The gradient runs from the roof line to the ground, lighter on top. The body ends above the
    // ground, so the darkest shade isn't quite reached.
    QLinearGradient paint(left, ground - l * 0.43, left, ground);
    paint.setColorAt(0.0, body.lighter(135));
    paint.setColorAt(1.0, body.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(paint);
    p.drawPath(shape);

    // Two closed outlines in one path. The gap between them, from about 0.50 to 0.55 at the top
    // and 0.52 to 0.56 at the bottom, lets the body colour show as the pillar.
    QPainterPath windows;
    windows.moveTo(left + l * 0.25, ground - l * 0.28);
    windows.cubicTo(left + l * 0.32, ground - l * 0.37, left + l * 0.38, ground - l * 0.39, left + l * 0.50,
                    ground - l * 0.39);
    windows.lineTo(left + l * 0.52, ground - l * 0.28);
    windows.closeSubpath();
    windows.moveTo(left + l * 0.55, ground - l * 0.39);
    windows.cubicTo(left + l * 0.63, ground - l * 0.39, left + l * 0.69, ground - l * 0.34, left + l * 0.74,
                    ground - l * 0.29);
    windows.lineTo(left + l * 0.56, ground - l * 0.28);
    windows.closeSubpath();
    p.setBrush(glass);
    p.drawPath(windows);

    // A light strip along the side and the lamps.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(left + l * 0.06, ground - l * 0.17, l * 0.88, l * 0.012));
    p.setBrush(QColor(255, 240, 200));
    // The front lamp sits at the right end and the red one at the left, so both depend on the car
    // facing right.
    p.drawEllipse(QPointF(left + l * 0.965, ground - l * 0.20), l * 0.018, l * 0.012);
    p.setBrush(QColor(230, 40, 40));
    p.drawRect(QRectF(left + l * 0.02, ground - l * 0.21, l * 0.02, l * 0.025));

    for (const double x : {0.22, 0.80}) {
        p.setBrush(QColor(20, 20, 24));
        // The centre is one radius above the ground, so the tyre just touches it.
        p.drawEllipse(QPointF(left + l * x, ground - wheel), wheel, wheel);
        p.setBrush(QColor(170, 175, 185));
        p.drawEllipse(QPointF(left + l * x, ground - wheel), wheel * 0.55, wheel * 0.55);
    }
}

// Points are fractions of the box with y pointing down, so the same shape serves the posts and the
// small badge.
QPainterPath bolt(QRectF box)
{
    const auto at = [&](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    QPainterPath path;
    path.moveTo(at(0.62, 0.0));
    path.lineTo(at(0.18, 0.58));
    path.lineTo(at(0.46, 0.58));
    path.lineTo(at(0.34, 1.0));
    path.lineTo(at(0.84, 0.38));
    path.lineTo(at(0.55, 0.38));
    path.closeSubpath();
    return path;
}

/** A charging post with a cable hanging towards the car before it. */
void paintChargingPost(QPainter &p, double x, double ground, double height)
{
    // `x` is the left edge of the post, and its parts are sized from its height: 264 high gives
    // about 74 wide.
    const double w = height * 0.28;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 52, 78));
    p.drawRoundedRect(QRectF(x, ground - height, w, height), w * 0.2, w * 0.2);
    p.setBrush(QColor(120, 220, 160, 200));
    p.drawRoundedRect(QRectF(x + w * 0.18, ground - height * 0.85, w * 0.64, height * 0.22), 3, 3);
    p.fillPath(bolt(QRectF(x + w * 0.3, ground - height * 0.55, w * 0.4, height * 0.22)), kAmber);
    QPen cable(QColor(25, 25, 30), height * 0.03, Qt::SolidLine, Qt::RoundCap);
    p.setPen(cable);
    p.setBrush(Qt::NoBrush);
    QPainterPath hang;
    hang.moveTo(x + w * 0.5, ground - height * 0.3);
    // The control points pull the cable down to 0.05 of the height, but the curve doesn't reach
    // them: it sags to about 0.12, some 31 pixels above the ground for a post of 264.
    hang.cubicTo(x + w * 0.5, ground - height * 0.05, x - w * 0.4, ground - height * 0.05, x - w * 0.6,
                 ground - height * 0.35);
    // The cable pen stays set on the painter after this; paintCar() switches it off again.
    p.drawPath(hang);
}

QImage background()
{
    const QSize size(1600, 1200);
    const double w = size.width();
    const double h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, kDeep);
    sky.setColorAt(0.6, kNavy);
    sky.setColorAt(1.0, QColor::fromRgb(0x1A2640));
    p.fillRect(QRectF(0, 0, w, h), sky);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 140));
    for (int i = 0; i < 90; ++i) {
        // The squared term varies the step from star to star, which breaks up the even rows a
        // constant step would make. The values are fixed, so each run gives the same sky.
        const double x = std::fmod(i * 173.3 + i * i * 7.1, w);
        const double y = std::fmod(i * 61.7 + i * i * 2.3, h * 0.45);
        const double r = 0.8 + (i % 3) * 0.6;
        p.drawEllipse(QPointF(x, y), r, r);
    }
    // Solid up to 0.8 of the radius, then fading to nothing at the rim, which gives a soft edge.
    // The ellipse uses the same centre and radius, so the fade ends exactly at its border.
    QRadialGradient moon(w * 0.82, h * 0.16, h * 0.06);
    moon.setColorAt(0.0, QColor(255, 246, 214));
    moon.setColorAt(0.8, QColor(255, 236, 180));
    moon.setColorAt(1.0, QColor(255, 236, 180, 0));
    p.setBrush(moon);
    p.drawEllipse(QPointF(w * 0.82, h * 0.16), h * 0.06, h * 0.06);

    // A canopy over the charging places, lit from below.
    const double ground = h * 0.78;
    // Painted before the ground, whose opaque rectangle hides the lower half and leaves light only
    // above it.
    QRadialGradient glow(w * 0.5, ground, w * 0.6);
    glow.setColorAt(0.0, QColor(255, 193, 7, 55));
    glow.setColorAt(1.0, QColor(255, 193, 7, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    p.setBrush(QColor(22, 30, 50));
    p.drawRect(QRectF(0, ground, w, h - ground));
    p.setBrush(QColor(36, 48, 74));
    // The roof spans 408 to 450 in height. Its supports start at 444, so they overlap it and no
    // gap shows.
    p.drawRect(QRectF(w * 0.04, h * 0.34, w * 0.92, h * 0.035));
    for (const double x : {0.08, 0.5, 0.9})
        p.drawRect(QRectF(w * x - 8, h * 0.37, 16, ground - h * 0.37));

    // The loop below takes one colour for each car by index; a different number of cars needs both
    // changed.
    const QColor bodies[] = {QColor(0x2E7D9A), QColor(0xC0C6D0), QColor(0x8E3B46)};
    for (int i = 0; i < 3; ++i) {
        // Cars start at 80, 592 and 1104, 512 pixels apart. The last post ends at about 1570,
        // inside the width of 1600.
        const double left = w * (0.05 + i * 0.32);
        // The post comes before its car because the cable's end lies within the car's outline,
        // about 32 pixels behind its front; the body then covers that end. This order also leaves
        // the painter without a pen for the parking lines.
        paintChargingPost(p, left + w * 0.245, ground, h * 0.22);
        paintCar(p, left, ground, w * 0.24, bodies[i], QColor(30, 45, 70));
    }

    // Parking lines.
    p.setBrush(QColor(255, 255, 255, 70));
    // One line more than there are cars, to close the last place. With the same step of 0.32 they
    // start at 48, 560, 1072 and 1584, so the second falls between the first post, ending at about
    // 546, and the next car at 592.
    for (int i = 0; i <= 3; ++i)
        p.drawRect(QRectF(w * (0.03 + i * 0.32), ground + 6, w * 0.006, h - ground));
    return image;
}

QImage defaultCar()
{
    // No alpha channel is needed, as the gradient fills the whole picture and JPEG could not store
    // one.
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 200);
    back.setColorAt(0.0, QColor(0xE8EEF6));
    back.setColorAt(1.0, QColor(0xC4D0E0));
    p.fillRect(image.rect(), back);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is centred on y = 142, the same ground line the car gets, and is painted first so
    // that the wheels stand on it.
    p.drawEllipse(QPointF(100, 142), 88, 8);
    paintCar(p, 10, 142, 180, QColor(0x2E7D9A), QColor(40, 60, 90));
    p.setBrush(kNavy);
    // The badge ends at y = 58, above the car's roof at about 65. The bolt's box, 20 x 30 from
    // (90, 21), has the same centre as the circle.
    p.drawEllipse(QPointF(100, 36), 22, 22);
    p.fillPath(bolt(QRectF(90, 21, 20, 30)), kAmber);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(folder);
    // The JPEG is only attempted once the PNG is saved. A folder that could not be created shows
    // up here as a failed save and exit code 1.
    const bool ok = background().save(folder + QStringLiteral("/cars.png")) &&
                    defaultCar().save(folder + QStringLiteral("/ElectricCar.jpg"), "JPG", 80);
    return ok ? 0 : 1;
}
