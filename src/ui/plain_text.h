#pragma once

#include <QLabel>
#include <QString>

namespace ui {

// Text that another member chose (a name, a chat line, a file name, a title) as it is shown:
// the invisible controls that reorder text (embeddings, overrides and isolates) are taken
// out, so that no name can make "gnp.exe" read as "exe.png".
[[nodiscard]] QString shownText(const QString& text);

// A label that never reads its text as markup, whatever the text holds: every label of the
// screens is one, since most of them show, or may come to show, what another member chose.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);

    // Shows `text` as shownText() gives it.
    void setText(const QString& text);
};

// Makes any label a plain one and shows `text` in it as shownText() gives it.
void setPlainText(QLabel* label, const QString& text);

// A tooltip that shows `text` as it stands (a tooltip guesses markup as a label does).
[[nodiscard]] QString plainToolTip(const QString& text);
// A menu item or button text that shows `text` as it stands ("&" is no shortcut mark).
[[nodiscard]] QString plainMenuText(const QString& text);

}  // namespace ui
