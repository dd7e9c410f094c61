#pragma once

#include <QString>
#include <QWidget>

class MacLinkScreenState;
class QLabel;
class QStackedWidget;
class SignInButton;

// The pairing QR code: dark green square modules and finders on a white ground with a light
// border and a quiet margin, drawn at the widget's size.
class PairingQrView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 260;
    static constexpr int kMargin = 12;

    explicit PairingQrView(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// "/mac-link": how this desktop signs in. Instructions on the left; on the right the QR code
// and the six-digit code of a pairing request, or the state it is in. It has no way back:
// a successful pairing goes to "/" and the splash routes the member on.
class MacLinkScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 880;
    static constexpr int kPanelWidth = 284;

    explicit MacLinkScreen(QWidget* parent = nullptr);

    [[nodiscard]] MacLinkScreenState& state() const { return *state_; }
    // The panel page on screen (tests, renders).
    [[nodiscard]] QWidget* currentPanel() const;
    [[nodiscard]] QString shownCode() const;
    [[nodiscard]] const PairingQrView& qrView() const { return *qr_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct StateBox {
        QWidget* box;
        QLabel* text;
    };

    [[nodiscard]] QWidget* buildInstructions();
    [[nodiscard]] QWidget* buildPanel();
    [[nodiscard]] StateBox stateBox(QWidget* icon, const QString& title, const QString& text,
                                    const QString& buttonText, const QString& name);
    [[nodiscard]] QWidget* buildPairingView();
    void sync();
    void onSignedIn();

    MacLinkScreenState* state_;
    QStackedWidget* panel_ = nullptr;
    StateBox error_{};
    StateBox linking_{};
    StateBox expired_{};
    QWidget* creating_ = nullptr;
    QWidget* pairing_ = nullptr;
    PairingQrView* qr_ = nullptr;
    QLabel* code_ = nullptr;
    bool started_ = false;
};
