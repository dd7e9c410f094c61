#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "base/promise.h"

class QVariantAnimation;

namespace ui {

class Navigator;

// The base of everything shown over the top page: a full-window layer with a scrim that
// takes the pointer, and a panel that subclasses place. An overlay closes with a result
// that a coroutine awaits; nothing blocks the event loop. pop() on the navigator closes the
// top overlay first. The navigator owns the overlay; it deletes itself once it has left.
class Overlay : public QWidget {
    Q_OBJECT
public:
    ~Overlay() override;

    // Shows the overlay over the navigator's top page; the navigator takes ownership.
    void open(Navigator& navigator);
    // Closes with `result` (an empty value for a dismissal). A second close does nothing.
    void close(const QVariant& result = {});
    // The result, when the overlay has closed. Await it at most once.
    [[nodiscard]] QCoro::Task<QVariant> result();

    [[nodiscard]] bool isClosing() const { return closing_; }
    // Whether a tap on the scrim or Escape closes it (with an empty result).
    void setDismissible(bool dismissible) { dismissible_ = dismissible; }
    [[nodiscard]] bool isDismissible() const { return dismissible_; }

    // The overlay that holds `widget`, or nullptr.
    [[nodiscard]] static Overlay* of(const QWidget* widget);

    // Ends a running open or close animation at once.
    void finishAnimation();

    // The window's y above which snack bars sit while this overlay shows (a sheet's
    // buttons at the bottom edge); none when bars may lie over it.
    [[nodiscard]] virtual std::optional<int> barClearTop() const { return std::nullopt; }

signals:
    void closed(const QVariant& result);

protected:
    explicit Overlay(QWidget* parent = nullptr);

    // Places the panel for `shown`, from 0 (hidden) to 1 (fully shown).
    virtual void layoutPanel(double shown) = 0;
    // The panel's rectangle: a press outside it is a press on the scrim.
    [[nodiscard]] virtual QRect panelRect() const = 0;
    [[nodiscard]] virtual int panelRadius() const { return 0; }
    [[nodiscard]] virtual bool panelCastsShadow() const { return true; }
    [[nodiscard]] double shown() const { return shown_; }
    void relayout();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setShown(double shown);
    void animateTo(double target);

    base::Promise<QVariant> promise_;
    QVariantAnimation* animation_;
    QPointer<Navigator> navigator_;
    double shown_ = 0;
    bool closing_ = false;
    bool dismissible_ = true;
};

}  // namespace ui
