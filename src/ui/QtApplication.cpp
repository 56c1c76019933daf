#include "ui/QtApplication.h"

#include <QClipboard>
#include <QGuiApplication>

QtApplication::QtApplication()
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (setting_ || !ownsClipboard_)
            return;
        ownsClipboard_ = false;
        emit clipboardLost();
    });
}

void QtApplication::setClipboardText(const std::string& text)
{
    setting_ = true;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    setting_ = false;
    ownsClipboard_ = true;
}
