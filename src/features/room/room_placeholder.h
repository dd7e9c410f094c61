#pragma once

#include <QWidget>

class QLabel;
namespace ui {
class GlyphView;
class NetworkImageView;
}  // namespace ui

// The room's body while nobody else is there: the peer's photo, initial or the groups sign,
// the name, the waiting text and a group call's line, on a dark green gradient.
class RoomPlaceholder final : public QWidget {
    Q_OBJECT
public:
    struct Model final {
        QString avatarUrl;  // a one-to-one call's peer photo
        bool groups = false;
        QString initial;
        QString name;
        QString status;
        QString groupLine;
        bool operator==(const Model&) const = default;
    };

    explicit RoomPlaceholder(QWidget* parent = nullptr);

    void setModel(const Model& model);
    [[nodiscard]] const Model& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model model_;
    QWidget* avatar_;
    ui::NetworkImageView* photo_;
    ui::GlyphView* groups_;
    QLabel* initial_;
    QLabel* name_;
    QLabel* status_;
    QLabel* groupLine_;
};
