#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

class LocationShareState;
class LocationTile;
class QLabel;
namespace ui {
class GlyphView;
}

// The bottom sheet behind the attachment sheet's "Location": "Send my current location",
// or a live location for 15 minutes or an hour. It closes itself after a success; live
// updates then go on without it.
class LocationShareSheet final : public QWidget {
    Q_OBJECT
public:
    explicit LocationShareSheet(QString chatId, QWidget* parent = nullptr);

    [[nodiscard]] LocationShareState& state() const { return *state_; }
    [[nodiscard]] const QList<LocationTile*>& tiles() const { return tiles_; }
    // The error text shown, empty while there is none.
    [[nodiscard]] QString errorText() const;

    // Opens the sheet over `context`; completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString chatId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyColours();

    LocationShareState* state_;
    QList<LocationTile*> tiles_;
    QLabel* title_ = nullptr;
    QWidget* errorBox_;
    QLabel* errorLabel_;
    ui::GlyphView* errorIcon_ = nullptr;
};
