// Draws the images of the account screens (assets/images/login_key.png, login.png, app_title.png):
// two dark blue backgrounds with a road running into the distance (the log-in one with a key in the
// sky) and the title lettering with the logo's bolt. Nothing is copied from anywhere; run it again
// after changing it:
//
//   g++ -std=c++20 -fPIC tools/make_account_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk assets/images

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

// fromRgb() ignores the alpha bits and makes the colour opaque, so six hex digits are enough.
const QColor kNavy = QColor::fromRgb(0x27385C);
const QColor kDeep = QColor::fromRgb(0x111A2E);
const QColor kAmber = QColor::fromRgb(0xFFC107);

/** A night sky over hills with a road that narrows to the horizon. */
void paintBackground(QPainter &p, QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, kDeep);
    sky.setColorAt(0.55, kNavy);
    sky.setColorAt(1.0, QColor::fromRgb(0x1B2844));
    p.fillRect(QRectF(0, 0, w, h), sky);

    // Centred at 0.56 of the height, just above the horizon at 0.58. It goes on before the hills,
    // which then cover its lower part.
    QRadialGradient glow(w * 0.5, h * 0.56, w * 0.9);
    glow.setColorAt(0.0, QColor(255, 193, 7, 60));
    glow.setColorAt(1.0, QColor(255, 193, 7, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    const double horizon = h * 0.58;
    QPainterPath hills;
    hills.moveTo(0, horizon);
    for (int i = 0; i <= 40; ++i) {
        const double x = w * i / 40.0;
        // The first wave only lifts the ridge, by 0 to 0.07 h; the second moves it by up to 0.02 h
        // either way. With h = 1800 the horizon is at 1044 and the ridge stays between 882 and
        // 1080; at i = 0 it is at about 951.
        hills.lineTo(x, horizon - h * 0.035 * (1.0 + std::sin(i * 0.7)) - h * 0.02 * std::sin(i * 0.23 + 1.0));
    }
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    hills.closeSubpath();
    p.fillPath(hills, QColor::fromRgb(0x16223A));

    QPainterPath road;
    // With w = 820 the road is about 49 pixels wide at the horizon and 738 at the lower edge.
    road.moveTo(w * 0.47, horizon);
    road.lineTo(w * 0.53, horizon);
    road.lineTo(w * 0.95, h);
    road.lineTo(w * 0.05, h);
    road.closeSubpath();
    p.fillPath(road, QColor::fromRgb(0x0D1424));

    // The dashes and stars below are filled shapes without an outline. The painter keeps this pen
    // and the last brush after the return, so whoever paints next sets its own.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        // The power of 1.8 crowds the dashes near the horizon and stretches them towards the
        // viewer. For h = 1800 the first is about 4 pixels high and the last about 70. Adding 0.5
        // to i ends each dash halfway to the next, leaving the gap.
        const double t0 = std::pow(i / 9.0, 1.8);
        const double t1 = std::pow((i + 0.5) / 9.0, 1.8);
        const double y0 = horizon + (h - horizon) * t0;
        const double y1 = horizon + (h - horizon) * t1;
        const double half0 = 0.002 * w + 0.012 * w * t0;
        const double half1 = 0.002 * w + 0.012 * w * t1;
        QPolygonF dash({QPointF(w / 2 - half0, y0), QPointF(w / 2 + half0, y0), QPointF(w / 2 + half1, y1),
                        QPointF(w / 2 - half1, y1)});
        p.setBrush(QColor(255, 193, 7, 200));
        p.drawPolygon(dash);
    }

    p.setBrush(QColor(255, 255, 255, 150));
    for (int i = 0; i < 60; ++i) {
        // Fixed arithmetic instead of random numbers, so each run places the stars alike. The sum
        // can reach almost 2 w, which is why x is wrapped again when drawn. For i = 1 and w = 820:
        // 254.2 + 37.7 = 291.9.
        const double x = std::fmod(i * 97.31, 1.0) * w + std::fmod(i * 37.7, w);
        // Kept below 0.8 of the horizon, 835 for h = 1800. The highest possible ridge is at 882,
        // so stars drawn last still don't land on the hills.
        const double y = std::fmod(i * 53.9 + i * i * 1.3, horizon * 0.8);
        const double r = 0.6 + (i % 3) * 0.5;
        p.drawEllipse(QPointF(std::fmod(x, w), y), r, r);
    }
}

/** A key outline, standing for the sign-in. */
void paintKey(QPainter &p, QPointF centre, double scale)
{
    // save() and restore() keep the shift, rotation and pen from reaching later drawing. The key
    // is laid out along the x axis around the centre of its ring, and the negative angle turns the
    // shaft up to the right.
    p.save();
    p.translate(centre);
    p.rotate(-35);
    QPen pen(QColor(255, 193, 7, 170), 6 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), 30 * scale, 30 * scale);
    p.drawEllipse(QPointF(0, 0), 10 * scale, 10 * scale);
    p.drawLine(QPointF(30 * scale, 0), QPointF(120 * scale, 0));
    p.drawLine(QPointF(95 * scale, 0), QPointF(95 * scale, 20 * scale));
    p.drawLine(QPointF(112 * scale, 0), QPointF(112 * scale, 16 * scale));
    p.restore();
}

// Points are fractions of the box, y pointing down, so the bolt stretches with whatever box it
// gets. make_car_images.cpp has its own copy with the same points; change both to keep the
// pictures alike.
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

QImage titleImage()
{
    QImage image(900, 260, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before painting; the parts not drawn on
    // stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF disc(20, 30, 200, 200);
    p.setPen(QPen(kAmber, 14));
    p.setBrush(kNavy);
    // A pen is centred on its line. Moving the edge in by 7, half of the 14 pixel pen, makes the
    // ring's outer edge meet the disc's rectangle.
    p.drawEllipse(disc.adjusted(7, 7, -7, -7));
    p.fillPath(bolt(disc.adjusted(55, 40, -55, -40)), Qt::white);

    // Where this font is not installed Qt picks a substitute, and the lettering comes out
    // different.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(120);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(250, 20, 640, 150), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velumo"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(44);
    p.setFont(sub);
    p.setPen(kAmber);
    p.drawText(QRectF(256, 160, 640, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Navigation"));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text needs the application object, so it must exist before titleImage() runs.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(folder);

    const QSize size(820, 1800);
    QImage loginKey(size, QImage::Format_RGB32);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&loginKey);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, size);
        paintKey(p, QPointF(size.width() * 0.74, size.height() * 0.70), 1.4);
    }
    QImage login(size, QImage::Format_RGB32);
    {
        QPainter p(&login);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, size);
    }
    // The chain stops at the first save that fails, so later images are then not written and the
    // exit code is 1.
    const bool ok = loginKey.save(folder + QStringLiteral("/login_key.png")) &&
                    login.save(folder + QStringLiteral("/login.png")) &&
                    titleImage().save(folder + QStringLiteral("/app_title.png"));
    return ok ? 0 : 1;
}
