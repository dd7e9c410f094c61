#pragma once

#include <QScrollArea>

#include "features/settings/settings_section_header.h"

class QVBoxLayout;

// The scrolling column of a settings page: rows, section headers, dividers and space, top
// to bottom.
class SettingsList final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsList(QWidget* parent = nullptr);

    template <typename W>
    W* add(W* widget) {
        addWidget(widget);
        return widget;
    }
    void addWidget(QWidget* widget, Qt::Alignment alignment = {});
    // A section: a divider before it unless it is the first, then its header.
    void addSection(const QString& title,
                    SettingsSectionHeader::Tone tone = SettingsSectionHeader::Tone::Accent);
    void addDivider(int indent = 0);
    void addSpacing(int pixels);
    // A small grey paragraph.
    void addNote(const QString& text);
    [[nodiscard]] QWidget* body() const { return body_; }

private:
    QWidget* body_;
    QVBoxLayout* column_;
    int sections_ = 0;
};
