#pragma once

#include <QList>
#include <QWidget>

#include "features/room/start_call_screen_state.h"

class QVBoxLayout;

// The reactions floating over the room: a left-aligned column of pills, the newest on top,
// each with the emoji and the sender's name on translucent black. Lets the pointer through.
class ReactionsOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ReactionsOverlay(QWidget* parent = nullptr);

    // Newest first, as many as are shown.
    void setReactions(const QList<FloatingReaction>& reactions);
    [[nodiscard]] const QList<FloatingReaction>& reactions() const { return reactions_; }

private:
    QVBoxLayout* column_;
    QList<FloatingReaction> reactions_;
};
