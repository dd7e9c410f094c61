#pragma once

#include <QStringList>
#include <QWidget>

class AudiencePickerState;
class QLabel;
class QVBoxLayout;
namespace ui {
class SearchField;
}

// Picks people among the member's phone contacts on Zelqo: the search, one row with a check
// box per candidate, and "Done", which pops the page with the chosen ids (a QStringList).
// Going back gives nothing.
class AudiencePickerScreen final : public QWidget {
    Q_OBJECT
public:
    AudiencePickerScreen(QStringList initial, QString title, QWidget* parent = nullptr);

    [[nodiscard]] AudiencePickerState& state() { return *state_; }
    [[nodiscard]] ui::SearchField* search() const { return search_; }
    void done();

private:
    void rebuild();

    AudiencePickerState* state_;
    ui::SearchField* search_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QLabel* hint_;
    QWidget* spinner_;
};
