/*
 * Turns a plain text into a label with clickable web addresses. splitLinkText() cuts the text into
 * spans, and setLinkText() renders them as escaped rich text in which a link's href holds just an
 * index into m_spans. A click comes back through onLinkActivated(), which looks the index up and
 * passes the stored URL to openLink(). The opener behind that is one shared object, replaceable
 * through setLinkOpener(), and its canOpen() has the last say.
 */
#include "ui/link_text.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Compiled once, at the first call. Scheme and path are optional, but a dot and a final label of
// at least two letters are required: "example.com/a" matches, "3.14" does not. A path runs up to
// the next white space.
const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(uR"(((https?:\/\/)?([a-zA-Z0-9\-]+\.)+[a-zA-Z]{2,}(\/\S*)?))"_s);
    return pattern;
}

/** The address a matched text opens, or an empty one when it is no web address. */
QUrl addressFor(const QString &text, qsizetype start, qsizetype end)
{
    // A name right before or after an "@" is part of an e-mail address, not a web address.
    if ((start > 0 && text.at(start - 1) == u'@') || (end < text.size() && text.at(end) == u'@'))
        return {};
    QString address = text.mid(start, end - start);
    if (!address.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !address.startsWith(u"https://"_s, Qt::CaseInsensitive))
        address.prepend(u"https://"_s);
    // Strict parsing refuses a malformed address instead of repairing it; the caller then keeps
    // the match as plain text.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

// Gives the owning pointer itself rather than the opener, so that setLinkOpener() can exchange
// what it holds. It is filled at the first call and stays non-null from then on.
std::unique_ptr<LinkOpener> &installedOpener()
{
    static std::unique_ptr<LinkOpener> opener = std::make_unique<LinkOpener>();
    return opener;
}

constexpr auto kReferencePrefix = u"span:";

} // namespace

std::vector<LinkSpan> splitLinkText(const QString &text)
{
    std::vector<LinkSpan> spans;
    qsizetype previousEnd = 0;
    QString pendingPlain;
    auto flushPlain = [&] {
        if (!pendingPlain.isEmpty())
            spans.push_back({pendingPlain, {}});
        pendingPlain.clear();
    };
    auto matches = addressPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        pendingPlain += text.mid(previousEnd, start - previousEnd);
        const QUrl url = addressFor(text, start, end);
        if (url.isEmpty()) {
            pendingPlain += match.captured();
        } else {
            // The plain text gathered so far has to go out before the link, or the spans would
            // lose the order of the text.
            flushPlain();
            spans.push_back({match.captured(), url});
        }
        previousEnd = end;
    }
    // Takes what follows the last match, or the whole text when nothing matched. An empty text
    // gives an empty list.
    pendingPlain += text.mid(previousEnd);
    flushPlain();
    return spans;
}

bool LinkOpener::canOpen(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

void LinkOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

LinkOpener &linkOpener()
{
    return *installedOpener();
}

void setLinkOpener(std::unique_ptr<LinkOpener> opener)
{
    // The former opener is destroyed here, so a reference obtained from linkOpener() must not be
    // kept across this call.
    installedOpener() = opener ? std::move(opener) : std::make_unique<LinkOpener>();
}

void openLink(const QUrl &url)
{
    LinkOpener &opener = linkOpener();
    if (opener.canOpen(url))
        opener.open(url);
}

LinkText::LinkText(const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(u"linkText"_s);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // Links go through our own handler, which opens only the addresses found in the text.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    AppTextStyles::body().applyTo(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Link, AppColors::blue);
    setPalette(palette);
    connect(this, &QLabel::linkActivated, this, &LinkText::onLinkActivated);
    setLinkText(text);
}

void LinkText::setLinkText(const QString &text)
{
    m_text = text;
    // The hrefs written below are positions in this list, so the list and the displayed text must
    // change together.
    m_spans = splitLinkText(text);
    // Every piece of the text is escaped, so whatever markup it holds shows as the characters it is.
    QString html = u"<span style=\"white-space: pre-wrap;\">"_s;
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const QString escaped = m_spans[i].text.toHtmlEscaped();
        // The arguments are filled in by one call, in a single pass, so a "%1" inside the text
        // itself is not taken for a placeholder.
        if (m_spans[i].isLink())
            html += u"<a href=\"%1%2\" style=\"color: %3; text-decoration: underline;\">%4</a>"_s.arg(
                QStringView(kReferencePrefix), QString::number(i), AppColors::blue.name(), escaped);
        else
            html += escaped;
    }
    html += u"</span>"_s;
    setText(m_spans.empty() ? QString() : html);
}

void LinkText::onLinkActivated(const QString &reference)
{
    if (!reference.startsWith(kReferencePrefix))
        return;
    // "span:2" leads to index 2. A reference that is no number, lies outside the list or points at
    // a plain span is ignored.
    bool ok = false;
    const qsizetype index = reference.mid(QStringView(kReferencePrefix).size()).toLongLong(&ok);
    if (!ok || index < 0 || index >= static_cast<qsizetype>(m_spans.size()) || !m_spans[index].isLink())
        return;
    openLink(m_spans[index].url);
}

} // namespace velumo
