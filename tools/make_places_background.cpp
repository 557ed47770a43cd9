// Draws the background of the place screens (assets/images/places.png): a dark blue town map seen from
// above, streets and a river, with a few map pins. Nothing is copied from anywhere; run it again after
// changing it:
//
//   g++ -std=c++20 -fPIC tools/make_places_background.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk assets/images

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

/** A map pin outline whose tip stands at `tip`, `height` high. */
void paintPin(QPainter &p, QPointF tip, double height, const QColor &colour)
{
    const double r = height * 0.32;
    const QPointF centre(tip.x(), tip.y() - height + r);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -60, 300);
    pin.closeSubpath();
    p.setPen(QPen(colour, std::max(2.0, height * 0.06), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pin);
    p.drawEllipse(centre, r * 0.35, r * 0.35);
}

QImage placesBackground(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0.0, QColor::fromRgb(0x111A2E));
    ground.setColorAt(1.0, QColor::fromRgb(0x27385C));
    p.fillRect(QRectF(0, 0, w, h), ground);

    // Streets: a slightly bent grid, wider avenues every fourth line.
    for (int i = -2; i < 30; ++i) {
        const double width = i % 4 == 0 ? 9.0 : 3.0;
        p.setPen(QPen(QColor(255, 255, 255, i % 4 == 0 ? 34 : 18), width));
        QPainterPath across;
        QPainterPath down;
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0;
            const QPointF a(t * w, i * h / 24.0 + std::sin(t * 3.0 + i) * 18.0);
            const QPointF b(i * w / 12.0 + std::sin(t * 2.5 + i * 0.7) * 14.0, t * h);
            if (k == 0) {
                across.moveTo(a);
                down.moveTo(b);
            } else {
                across.lineTo(a);
                down.lineTo(b);
            }
        }
        p.drawPath(across);
        p.drawPath(down);
    }

    // A river winding down the map.
    QPainterPath river;
    for (int k = 0; k <= 40; ++k) {
        const double t = k / 40.0;
        const QPointF at(w * (0.3 + 0.25 * std::sin(t * 5.0)), t * h);
        k == 0 ? river.moveTo(at) : river.lineTo(at);
    }
    p.setPen(QPen(QColor(33, 150, 243, 90), 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(river);

    const QList<std::pair<QPointF, double>> pins{{{0.22, 0.20}, 150}, {{0.70, 0.14}, 110}, {{0.48, 0.36}, 90},
                                                 {{0.84, 0.42}, 130}, {{0.14, 0.58}, 80},  {{0.62, 0.74}, 120},
                                                 {{0.30, 0.88}, 100}};
    for (const auto &[at, height] : pins)
        paintPin(p, QPointF(at.x() * w, at.y() * h), height, QColor(255, 193, 7, 150));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(folder);
    return placesBackground(QSize(820, 1800)).save(folder + QStringLiteral("/places.png")) ? 0 : 1;
}
