#include "preview/PreviewViewController.h"

#include "document/FileSystemNode.h"
#include "preview/TextPlainView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// A local file is the same item when it has the same path, whichever node
// stands for it; an archive entry only when it is the same node.
bool isSameItem(const IFileEntry& a, const IFileEntry& b)
{
    if (&a == &b)
        return true;
    const auto* localA = dynamic_cast<const FileSystemNode*>(&a);
    const auto* localB = dynamic_cast<const FileSystemNode*>(&b);
    return localA && localB && localA->isEqual(*localB);
}

} // namespace

PreviewViewController::PreviewViewController(QObject* parent)
    : QObject(parent)
    , container_(new QWidget)
    , self_(this)
{
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
}

PreviewViewController::~PreviewViewController()
{
    if (container_ && !container_->parent())
        delete container_.data();
}

void PreviewViewController::setRepresentedObject(const std::shared_ptr<IFileEntry>& item)
{
    if (!item || !container_)
        return;
    if (view_ && isSameItem(*view_->item(), *item))
        return;
    delete view_.data();
    view_ = new TextPlainView(item, container_);
    container_->layout()->addWidget(view_);
}

void PreviewViewController::windowSizeChange()
{
    if (view_)
        view_->windowSizeChange();
}

void PreviewViewController::viewFile(const std::string& path)
{
    if (view_)
        view_->viewFile(path);
}

std::function<void()> PreviewViewController::prepareView(const std::shared_ptr<IFileEntry>& item,
                                                         const std::string& path)
{
    return [self = self_, item, prepared = TextPlainView::prepare(item, path)] {
        // Another selection has its own view by now, or the window is gone.
        if (!self || !self->view_ || self->view_->item() != item)
            return;
        self->view_->apply(prepared);
    };
}

void PreviewViewController::showIcon()
{
    if (view_)
        view_->setCurrentIcon();
}
