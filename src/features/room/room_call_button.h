#pragma once

#include <QAbstractButton>

#include "ui/glyph.h"

// A control of the room's bottom bar: a round button around a white glyph with its label
// under it; teal while active, red for the end button, a faint white otherwise.
class RoomCallButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Plain, End };

    explicit RoomCallButton(QWidget* parent = nullptr);

    void set(ui::Glyph glyph, const QString& label, bool active = false, Look look = Look::Plain);
    [[nodiscard]] ui::Glyph glyph() const { return glyph_; }
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] Look look() const { return look_; }
    // A count on the button's corner (unread chat); 0 shows none.
    void setBadge(int count);
    // A stroke across the glyph: the thing is off.
    void setSlashed(bool slashed);
    [[nodiscard]] bool slashed() const { return slashed_; }
    [[nodiscard]] int badge() const { return badge_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Glyph glyph_ = ui::Glyph::Mic;
    bool active_ = false;
    Look look_ = Look::Plain;
    int badge_ = 0;
    bool slashed_ = false;
};
