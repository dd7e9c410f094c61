#pragma once

#include <QWidget>

// The page of a location that matches no route. A "file" location with a path is a file
// handed to the program: the page shows progress and, after its first frame, hands the file
// on to the share intake. Anything else shows "No route: " and the location.
class RouteErrorPage final : public QWidget {
    Q_OBJECT
public:
    explicit RouteErrorPage(const QString& location, QWidget* parent = nullptr);

    [[nodiscard]] bool isFileShare() const { return fileShare_; }
    // The text shown; empty for a file share.
    [[nodiscard]] QString message() const { return message_; }

private:
    bool fileShare_ = false;
    QString message_;
};
