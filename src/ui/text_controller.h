#pragma once

#include <QObject>
#include <QString>

namespace velumo {

/** Holds the text of an input field, so that a screen can read and set it whether or not the field
 *  is shown. Fields bound to it follow every change, and it follows every edit in them. */
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject *parent = nullptr) : QObject(parent), m_text(std::move(text)) {}
    [[nodiscard]] const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged(m_text);
    }
    void clear() { setText({}); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace velumo
