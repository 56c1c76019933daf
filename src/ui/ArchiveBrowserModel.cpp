/*
 * Presents a tree of IFileEntry items as a one-column Qt item model. reload wraps the root
 * answered by the RootSource in a Node. index makes child Nodes lazily through nodeFor, keyed by
 * entry address in nodes_. Each QModelIndex carries a raw Node pointer, valid until the next
 * reload clears nodes_. Child lists and icons are worked out on first use and cached in the Nodes.
 */
#include "ui/ArchiveBrowserModel.h"

#include "document/ZipDocument.h"

#include <QApplication>
#include <QStyle>

ArchiveBrowserModel::ArchiveBrowserModel(RootSource root, QObject* parent)
    : QAbstractItemModel(parent), rootSource_(std::move(root))
{
    reload();
}

ArchiveBrowserModel::~ArchiveBrowserModel() = default;

ArchiveBrowserModel::RootSource ArchiveBrowserModel::rootOf(std::weak_ptr<const ZipDocument> document)
{
    // The document is held weakly, so the model never keeps a closed document alive; once it is
    // gone the root is empty.
    return [document = std::move(document)]() -> std::shared_ptr<IFileEntry> {
        const auto held = document.lock();
        return held ? held->rootItemForBrowser() : nullptr;
    };
}

void ArchiveBrowserModel::reload()
{
    // Clearing inside the reset bracket lets views drop their indexes before the Nodes those
    // indexes point to are destroyed.
    beginResetModel();
    nodes_.clear();
    root_ = nullptr;
    if (auto root = rootSource_ ? rootSource_() : nullptr) {
        // The root is not a leaf, so its children are listed; it has no parent and row 0.
        auto node = std::make_unique<Node>(Node{.entry = root, .leaf = false});
        root_ = node.get();
        nodes_.emplace(root.get(), std::move(node));
    }
    endResetModel();
}

const ArchiveBrowserModel::Node* ArchiveBrowserModel::nodeAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return root_;
    // An index from another model carries a pointer this model did not make, so it is refused
    // rather than cast.
    return index.model() == this ? static_cast<const Node*>(index.internalPointer()) : nullptr;
}

const std::vector<std::shared_ptr<IFileEntry>>& ArchiveBrowserModel::childrenOf(const Node& node) const
{
    static const std::vector<std::shared_ptr<IFileEntry>> none;
    if (node.leaf)
        return none;
    // The list is read once per reset, and later rows of the node index into this same list, so
    // row numbers stay stable.
    if (!node.children)
        node.children = node.entry->children();
    return *node.children;
}

const ArchiveBrowserModel::Node& ArchiveBrowserModel::nodeFor(const std::shared_ptr<IFileEntry>& entry,
                                                               const Node& parent, int row) const
{
    // The same entry always gets the same Node, so an index made twice carries the same pointer,
    // with the row and parent of its first creation.
    auto& slot = nodes_[entry.get()];
    if (!slot)
        slot = std::make_unique<Node>(Node{.entry = entry, .parent = &parent, .row = row, .leaf = entry->isLeaf()});
    return *slot;
}

std::shared_ptr<IFileEntry> ArchiveBrowserModel::entry(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeAt(index) : nullptr;
    return node ? node->entry : nullptr;
}

std::shared_ptr<IFileEntry> ArchiveBrowserModel::rootEntry() const
{
    return root_ ? root_->entry : nullptr;
}

QModelIndex ArchiveBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    const Node* above = nodeAt(parent);
    if (!above)
        return {};
    // hasIndex has checked row against rowCount, which listed these same children, so the
    // subscript is in range.
    const Node& node = nodeFor(childrenOf(*above)[static_cast<size_t>(row)], *above, row);
    return createIndex(row, 0, &node);
}

QModelIndex ArchiveBrowserModel::parent(const QModelIndex& child) const
{
    const Node* node = child.isValid() ? nodeAt(child) : nullptr;
    // The root's children are top-level rows whose parent is the invalid index, so a parent equal
    // to root_ gives {}.
    if (!node || !node->parent || node->parent == root_)
        return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int ArchiveBrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node* node = nodeAt(parent);
    return node ? static_cast<int>(childrenOf(*node).size()) : 0;
}

int ArchiveBrowserModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 1;
}

// From the kind alone: a folder shows a column, even an empty one, and
// whether it has children is not worth listing it for. The invisible root
// always has: a column view whose root has none shows a preview as its
// first column instead of an empty list.
bool ArchiveBrowserModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    const Node* node = nodeAt(parent);
    return parent.column() == 0 && node && !node->leaf;
}

QVariant ArchiveBrowserModel::data(const QModelIndex& index, int role) const
{
    const Node* found = index.isValid() ? nodeAt(index) : nullptr;
    if (!found)
        return {};
    const Node& node = *found;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(node.entry->name());
    case Qt::DecorationRole:
        return iconFor(node);
    case EntryRole:
        return QVariant::fromValue(node.entry);
    default:
        return {};
    }
}

Qt::ItemFlags ArchiveBrowserModel::flags(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeAt(index) : nullptr;
    if (!node)
        return Qt::NoItemFlags;
    // Nothing is renamed here, and nothing is dragged out of the window.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->leaf)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QIcon ArchiveBrowserModel::iconFor(const Node& node) const
{
    if (node.icon)
        return *node.icon;
    const std::string name = node.entry->icon();
    // The suffix separates files from folders with the same icon name, since they fall back to
    // different generic icons.
    const std::string key = name + (node.leaf ? "\n" : "\n/");
    auto found = icons_.find(key);
    if (found == icons_.end()) {
        const QStyle* style = QApplication::style();
        // The theme icon named by the entry is used when the theme has one; otherwise the style's
        // generic file or folder icon, or no icon when there is no style.
        const QIcon generic = style ? style->standardIcon(node.leaf ? QStyle::SP_FileIcon : QStyle::SP_DirIcon)
                                    : QIcon();
        found = icons_.emplace(key, QIcon::fromTheme(QString::fromStdString(name), generic)).first;
    }
    node.icon = found->second;
    return found->second;
}
