#pragma once

#include <QWidget>

// The manual in Chinese, shipped inside the program, in a window of its own.
class ManualWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ManualWindow(QWidget *parent = nullptr);
};
