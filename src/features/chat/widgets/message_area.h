#pragma once

#include <QColor>
#include <QWidget>

class BusyIndicator;
class EmptyChatHint;
class MessageListView;
class QLabel;

// The part of the conversation between the header and the composer: the wallpaper, and on
// it the message list, or a spinner before the first delivery, the empty-chat hint, or the
// error of the live query.
class MessageArea final : public QWidget {
    Q_OBJECT
public:
    enum class Shows { Loading, Error, Empty, List, NoResults };

    explicit MessageArea(QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& text);
    void showEmpty();
    void showList();
    // A search that kept no message: the text in grey where the list would be.
    void showNoResults(const QString& text);
    [[nodiscard]] Shows shows() const { return shows_; }

    void setBackground(const QColor& colour);
    [[nodiscard]] const QColor& background() const { return background_; }

    [[nodiscard]] MessageListView* list() const { return list_; }
    [[nodiscard]] QLabel* errorLabel() const { return error_; }
    [[nodiscard]] EmptyChatHint* emptyHint() const { return empty_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(Shows what);

    QColor background_;
    MessageListView* list_;
    BusyIndicator* spinner_;
    QLabel* error_;
    EmptyChatHint* empty_;
    Shows shows_ = Shows::Loading;
};
