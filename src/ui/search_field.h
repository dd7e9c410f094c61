#pragma once

#include <QWidget>

class QLineEdit;

namespace ui {

class IconButton;

// A rounded search box: magnifier, text, and a clear cross while there is text.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(const QString& placeholder = QStringLiteral("Search"),
                         QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QLineEdit* lineEdit() const { return edit_; }

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    IconButton* clear_;
};

}  // namespace ui
