#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

// The line icons of the sign-in and onboarding screens, drawn as vectors on a 24-unit grid
// so that they take the theme's colours at any size.
enum class AuthIcon {
    ErrorOutline,
    TimerOff,
    Lock,
    Mail,
    Sms,
    Phone,
    Eye,
    EyeOff,
    Hourglass,
    Clock,
    Refresh,
    SignOut,
    Camera,
    Person,
    Tick,
    Cross,
    DropDown,
};

class AuthIcons final {
public:
    AuthIcons() = delete;

    static void paint(QPainter& painter, AuthIcon icon, const QRectF& box, const QColor& color);
    [[nodiscard]] static QIcon icon(AuthIcon icon, const QColor& color, int size = 20);
};

// One icon in a fixed square.
class AuthIconView final : public QWidget {
    Q_OBJECT
public:
    AuthIconView(AuthIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    void setIcon(AuthIcon icon);
    void setColor(const QColor& color);
    [[nodiscard]] AuthIcon icon() const { return icon_; }
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AuthIcon icon_;
    int size_;
    QColor color_;
};
