/*
 * Cleans text of reordering controls and passes it to labels, tooltips and menus so that it is
 * displayed literally. Each of the other functions runs its text through shownText() first, then
 * deals with the markup or shortcut rules of its own target.
 */
#include "ui/plain_text.h"

#include <QTextDocument>

namespace ui {
namespace {

bool reordersText(char16_t c) {
    // LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI. The marks (LRM, RLM, ALM) only weigh
    // on neutral characters and stay.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString shownText(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && !reordersText(text.at(i).unicode())) ++i;
    // Text without such controls goes back as it came, without building a new string.
    if (i == text.size()) return text;
    QString out = text.left(i);
    out.reserve(text.size());
    for (; i < text.size(); ++i) {
        if (!reordersText(text.at(i).unicode())) out.append(text.at(i));
    }
    return out;
}

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : PlainLabel(parent) {
    setText(text);
}

// QLabel::setText is not virtual, so this covers calls made through PlainLabel; setPlainText()
// serves other labels.
void PlainLabel::setText(const QString& text) {
    QLabel::setText(shownText(text));
}

void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(shownText(text));
}

QString plainToolTip(const QString& text) {
    const QString shown = shownText(text);
    // Only text that Qt could take for markup is escaped and wrapped; "pre" then keeps its spaces
    // and line breaks.
    if (!Qt::mightBeRichText(shown)) return shown;
    return QStringLiteral("<p style=\"white-space:pre\">") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString plainMenuText(const QString& text) {
    return shownText(text).replace(u'&', QStringLiteral("&&"));
}

}  // namespace ui
