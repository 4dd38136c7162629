#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

// The about window. It lives hidden from start-up to the end.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    Ui::TForm2 &ui() const { return *m_ui; }

    void Button1Click();
    // Shows the window, centred the first time and where it was left later.
    void showAbout();
    void setTitle(const QString &title);

private:
    std::unique_ptr<Ui::TForm2> m_ui;
    bool m_placed = false;
};
