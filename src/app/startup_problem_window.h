#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The one window of a program that cannot start: what is wrong and where (the problem's
// text names the file or folder), what to do about it, and Quit. Owned by main.
class StartupProblemWindow final : public QWidget {
    Q_OBJECT
public:
    explicit StartupProblemWindow(const QString& problem, QWidget* parent = nullptr);

    [[nodiscard]] QString problemText() const;
    [[nodiscard]] QPushButton* quitButton() const { return quit_; }

signals:
    void quitRequested();

private:
    QLabel* problem_;
    QPushButton* quit_;
};
