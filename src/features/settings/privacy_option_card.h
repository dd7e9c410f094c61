#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "ui/glyph.h"

namespace ui {
class IconButton;
}

// One choice of a privacy page: an icon in a tinted square, the title and subtitle, and a
// radio mark, or a pencil that edits the choice's list when it has one. The current choice
// is tinted and outlined in the brand colour. A tap emits chosen, also on the current card.
class PrivacyOptionCard final : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        QString value;
        ui::Glyph icon = ui::Glyph::Person;
        QString title;
        QString subtitle;
        // The pencil's tool tip; no pencil when absent.
        std::optional<QString> editTip;
    };

    explicit PrivacyOptionCard(QWidget* parent = nullptr);

    void setContent(const Content& content, bool current);
    [[nodiscard]] const Content& content() const { return content_; }
    [[nodiscard]] bool isCurrent() const { return current_; }
    [[nodiscard]] ui::IconButton* editButton() const { return edit_; }
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void chosen(const QString& value);
    void editRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Content content_;
    bool current_ = false;
    ui::IconButton* edit_;
};
