#pragma once

#include <QWidget>

class QLabel;

// What the wide layout's detail pane shows before anything is selected: the logo, "Zelqo" and
// a line that says what to pick.
class DetailPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit DetailPlaceholder(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const;

    // The line of a tab: Chats 0, Calls 2, Meetings 3 (empty for any other).
    [[nodiscard]] static QString textForTab(int tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};
