#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "ui/glyph.h"

// One row of a profile page: an optional icon, the value as the title, the label beneath
// it in grey, and a pencil when the row edits. A placeholder value is grey and italic.
class ProfileRow final : public QAbstractButton {
    Q_OBJECT
public:
    ProfileRow(std::optional<ui::Glyph> icon, QString label, QString value, bool editable,
               bool placeholder, QWidget* parent = nullptr);

    [[nodiscard]] const QString& value() const { return value_; }
    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] bool isPlaceholder() const { return placeholder_; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 60}; }

signals:
    // A long press (the peer profile copies the value).
    void held();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<ui::Glyph> icon_;
    QString label_;
    QString value_;
    bool editable_;
    bool placeholder_;
    qint64 pressedMs_ = 0;
};
