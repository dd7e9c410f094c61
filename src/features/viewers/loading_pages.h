#pragma once

#include <QWidget>

class QStackedLayout;

// The three faces of a viewer that fetches what it shows: a spinner while it loads, the
// content once loaded, and a centred failure (an icon or a text) otherwise. The viewer owns
// it and says when the load has settled.
class LoadingPages final : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };

    // Takes `content` and `failure` as its own; `failure` is shown centred.
    LoadingPages(QWidget* content, QWidget* failure, QWidget* parent = nullptr);

    [[nodiscard]] State state() const { return state_; }
    void settle(State state);

signals:
    void stateChanged();

private:
    QStackedLayout* stack_;
    State state_ = State::Loading;
};
