#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace velumo {

/** One piece of a text: plain, or a web address shown as written and opened at `url`. */
struct LinkSpan {
    QString text;
    QUrl url; ///< empty for plain text
    [[nodiscard]] bool isLink() const { return !url.isEmpty(); }
    bool operator==(const LinkSpan &) const = default;
};

/** Splits a text into plain pieces and web addresses ("example.com/a", "https://x.org"). An address
 *  without a scheme opens with "https://" in front. A name that belongs to an e-mail address
 *  ("bob@host.de") stays plain text. Only addresses that parse with a host become links. */
[[nodiscard]] std::vector<LinkSpan> splitLinkText(const QString &text);

/** Opens web links; tests put a recording one in its place. */
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    /** Whether the address may be opened: http and https addresses with a host only. */
    [[nodiscard]] virtual bool canOpen(const QUrl &url) const;
    /** Opens the address in the system's browser. */
    virtual void open(const QUrl &url);
};

/** The link opener in use (the system's browser unless replaced). */
[[nodiscard]] LinkOpener &linkOpener();
/** Replaces the link opener; null puts the system's one back. */
void setLinkOpener(std::unique_ptr<LinkOpener> opener);

/** Opens the address when the link opener can open it; nothing is reported when it cannot. */
void openLink(const QUrl &url);

/** A text that other people may have written, shown as plain text (never as markup) in the body
 *  style, with its web addresses in blue, underlined and clickable. */
class LinkText : public QLabel {
    Q_OBJECT
public:
    explicit LinkText(const QString &text = {}, QWidget *parent = nullptr);
    void setLinkText(const QString &text);
    [[nodiscard]] const QString &linkText() const { return m_text; }
    [[nodiscard]] const std::vector<LinkSpan> &spans() const { return m_spans; }

private:
    void onLinkActivated(const QString &reference);

    QString m_text;
    std::vector<LinkSpan> m_spans;
};

} // namespace velumo
