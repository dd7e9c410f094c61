#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;
struct ThemeData;

namespace testing_support {

// The theme, with page transitions kept off (a theme brings its own timings).
void applyTheme(const ThemeData& theme);

// Runs `shot` in the light and then the dark theme, given the theme's name ("light",
// "dark"); the light theme is back on afterwards.
void forEachTheme(const std::function<void(const QString& theme)>& shot);

// Where a gallery saves its pictures for looking at: $ZELQO_SHOTS, else its own folder.
class Shots final {
public:
    explicit Shots(const QString& fallbackFolder);

    [[nodiscard]] const QString& folder() const { return folder_; }

    // <folder>/<name>.png
    void save(const QString& name, const QImage& picture) const;
    void save(const QString& name, QWidget* widget) const;

    // What `grab` draws in each theme, as <stem>-light.png and <stem>-dark.png.
    void bothThemes(const QString& stem, const std::function<QImage()>& grab) const;
    void bothThemes(const QString& stem, QWidget* widget) const;

    // `page` pushed on a navigator of its own and, once `ready` holds, saved in both themes.
    void page(const QString& stem, QWidget* page, const std::function<bool()>& ready = {},
              QSize size = QSize(420, 760)) const;

private:
    QString folder_;
};

}  // namespace testing_support
