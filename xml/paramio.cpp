/*
 * Reads and edits an XML tree through delimiter-separated element paths. Paths are checked by
 * ValidPath before the tree is touched, then cut up by SplitPart and followed from the root down,
 * with Search picking each child. Reading stops at the first component not found, while the
 * writing calls fill gaps through CreateNode. Lookups change state too: they move the entries of
 * cursors_, which point into the tree under root_, so deleting the tree must drop them as well.
 */
#include "xml/paramio.h"

#include <cstring>
#include <iterator>
#include <new>

#include "basekit/foundation/logging/log.h"
#include "xml/xmldocreader.h"

namespace zr {
namespace xml {
namespace {

ZR_MODULE_LOG(Logger, "xml.paramio")

const char* Shown(const char* text) { return text ? text : ""; }

// Whether prefix ":" name (or the name alone) equals text[0, length).
bool QualifiedEquals(const std::string& prefix, const std::string& name, const char* text, size_t length) {
    if (prefix.empty()) return length == name.size() && std::memcmp(text, name.data(), length) == 0;
    // The length test comes first, so no comparison reads past the slice. Prefix "ns" and name
    // "Login" need 2 + 1 + 5 = 8 characters: "ns:Login" matches, "Login" alone does not.
    return length == prefix.size() + 1 + name.size() && std::memcmp(text, prefix.data(), prefix.size()) == 0 &&
           text[prefix.size()] == ':' && std::memcmp(text + prefix.size() + 1, name.data(), name.size()) == 0;
}

} // namespace

ParamIO::ParamIO(const char* delimiter) : delimiter_(delimiter ? delimiter : ":") {}

ParamIO::ParamIO(const ParamIO& other)
    : delimiter_(other.delimiter_), root_(other.root_ ? new XmlNode(*other.root_) : nullptr) {}

ParamIO& ParamIO::operator=(const ParamIO& other) {
    if (this == &other) return *this;
    // The copy is made before clear, so an exception from new leaves this document as it was.
    XmlNode* copy = other.root_ ? new XmlNode(*other.root_) : nullptr;
    clear();
    delimiter_ = other.delimiter_;
    root_ = copy;
    return *this;
}

ParamIO::~ParamIO() { clear(); }

void ParamIO::SetDelimiter(const char* delimiter) { delimiter_ = delimiter ? delimiter : ":"; }

void ParamIO::clear() {
    // Cursors hold iterators into the tree, so they go before its nodes are deleted.
    cursors_.clear();
    delete root_;
    root_ = nullptr;
}

void ParamIO::Restart() { cursors_.clear(); }

void ParamIO::readString(const char* text) {
    clear();
    if (text) root_ = ReadXmlDoc(text, nullptr, nullptr);
}

void ParamIO::readString(const std::string& text) {
    clear();
    root_ = ReadXmlDoc(text.data(), text.size(), nullptr, nullptr);
}

void ParamIO::writeString(std::string& out) const {
    if (!root_) {
        Logger().Error("writeString: no tree");
        out.clear();
        return;
    }
    out = root_->WriteDoc();
}

std::string ParamIO::GetRootTag() const { return root_ ? root_->GetNSName() : std::string(); }

// Cuts at the first delimiter: with ":" the text "R:L:N" gives length 1 and next at "L:N". For "N"
// next is null, which ends the callers' loops. An empty delimiter makes the whole text one
// component.
bool ParamIO::SplitPart(const char* text, PathPart& part) const {
    part.start = text;
    const char* at = text && !delimiter_.empty() ? std::strstr(text, delimiter_.c_str()) : nullptr;
    part.length = text ? (at ? static_cast<size_t>(at - text) : std::strlen(text)) : 0;
    part.next = at ? at + delimiter_.size() : nullptr;
    return part.length > 0;
}

bool ParamIO::ValidPath(const char* path) const {
    PathPart part;
    const char* at = path;
    // The body runs at least once, so a null or empty path fails. "R:" and "R::N" fail too,
    // because next then points at an empty component.
    do {
        if (!SplitPart(at, part)) return false;
        at = part.next;
    } while (at);
    return true;
}

bool ParamIO::Matches(const XmlNode* node, const PathPart& part) {
    return QualifiedEquals(node->GetPrefix(), node->GetName(), part.start, part.length);
}

XmlNode::NodeIterator& ParamIO::Cursor(XmlNode* parent) {
    auto found = cursors_.find(parent);
    if (found == cursors_.end()) found = cursors_.emplace(parent, parent->BeginNode()).first;
    return found->second;
}

// The element under the cursor is tested first, so repeating a search returns the same element
// until NextNode moves on. With children A, B, finding B puts A out of reach, as siblings before
// the cursor are not revisited.
XmlNode* ParamIO::Search(XmlNode* parent, const PathPart& part) {
    XmlNode::NodeIterator& cursor = Cursor(parent);
    for (XmlNode::NodeIterator it = cursor, end = parent->EndNode(); it != end; ++it) {
        if (Matches(&*it, part)) {
            cursor = it;
            return &*it;
        }
    }
    return nullptr;
}

// Follows one match per level without backtracking: if the L found lacks N, "R:L:N" is not found
// even when a later L has one. Cursors moved on the way stay moved after such a miss.
XmlNode* ParamIO::FindNode(const char* path) {
    if (!ValidPath(path)) {
        Logger().Error("FindNode: invalid path '%s'", Shown(path));
        return nullptr;
    }
    PathPart part;
    SplitPart(path, part);
    if (!root_ || !Matches(root_, part)) return nullptr;
    XmlNode* node = root_;
    while (node && part.next) {
        SplitPart(part.next, part);
        node = Search(node, part);
    }
    return node;
}

XmlNode* ParamIO::CreateNode(XmlNode* parent, const PathPart& part, const std::string& value) {
    const std::string component(part.start, part.length);
    // With a root in place no second one can be added, so writing a path of one component sets the
    // root's value when the name matches and fails otherwise.
    if (!parent && root_) {
        if (!Matches(root_, part)) {
            Logger().Error("AddNodeHelper: attempting to change name of root from %s to %s",
                           root_->GetNSName().c_str(), component.c_str());
            return nullptr;
        }
        root_->SetValue(value);
        return root_;
    }
    XmlNode* node = nullptr;
    try {
        // Text before the first colon becomes the prefix; the uri stays empty. This applies when
        // the delimiter is something other than ":", which would have split the component there.
        size_t colon = component.find(':');
        node = colon == std::string::npos
                   ? new XmlNode(component, std::string(), std::string(), value, false)
                   : new XmlNode(component.substr(colon + 1), component.substr(0, colon), std::string(), value, false);
    } catch (const std::bad_alloc&) {
        Logger().Error("AddNodeHelper: failed to create node for %s", component.c_str());
        return nullptr;
    }
    if (!parent) {
        root_ = node;
        return node;
    }
    parent->AddNode(node);
    // The new child is the last one; the parent's cursor now stands on it.
    Cursor(parent) = std::prev(parent->EndNode());
    return node;
}

XmlNode* ParamIO::FindOrCreatePath(const char* path, const char* operation) {
    if (!ValidPath(path)) {
        Logger().Error("%s: invalid path '%s'", operation, Shown(path));
        return nullptr;
    }
    PathPart part;
    XmlNode* node = nullptr;
    for (const char* at = path; at; at = part.next) {
        SplitPart(at, part);
        XmlNode* found = node ? Search(node, part) : (root_ && Matches(root_, part) ? root_ : nullptr);
        // A root under another name fails here, since CreateNode refuses to rename it. Elements
        // made for earlier components stay in the tree after a later failure.
        if (!found) found = CreateNode(node, part, std::string());
        if (!found) {
            Logger().Error("%s: node '%s' could not be added for '%s'", operation,
                           std::string(part.start, part.length).c_str(), path);
            return nullptr;
        }
        node = found;
    }
    return node;
}

bool ParamIO::NodeExist(const char* path) { return FindNode(path) != nullptr; }

void ParamIO::NextNode(const char* path) {
    XmlNode* node = FindNode(path);
    if (!node || node == root_) return;
    XmlNode* parent = node->GetParent();
    XmlNode::NodeIterator& cursor = Cursor(parent);
    const bool onNode = cursor != parent->EndNode() && &*cursor == node;
    if (!onNode) {
        Logger().Error("NextNode: iterator points to %p and not %p as expected",
                       cursor != parent->EndNode() ? static_cast<void*>(&*cursor) : nullptr,
                       static_cast<void*>(node));
        return;
    }
    // The cursor may reach the end; searches under this parent then find nothing until Restart, or
    // until CreateNode adds a child and sets the cursor on it.
    ++cursor;
}

bool ParamIO::read(const char* path, std::string& out) {
    XmlNode* node = FindNode(path);
    if (!node) return false;
    out = node->GetValue();
    return true;
}

bool ParamIO::ReadAttribute(const char* path, const char* name, std::string& out) {
    XmlNode* node = FindNode(path);
    if (!node || !name) return false;
    const size_t length = std::strlen(name);
    for (auto it = node->BeginAttr(); it != node->EndAttr(); ++it) {
        if (QualifiedEquals(it->GetPrefix(), it->GetName(), name, length)) {
            out = it->GetValue();
            return true;
        }
    }
    return false;
}

// On an empty document, writing "R:L:N" twice gives one R and one L holding two N: components with
// a next are looked up first, the last goes straight to CreateNode.
bool ParamIO::write(const char* path, const std::string& value) {
    if (!ValidPath(path)) return Logger().Error("FindNode: invalid path '%s'", Shown(path));
    PathPart part;
    XmlNode* node = nullptr;
    SplitPart(path, part);
    while (part.next) {
        XmlNode* found = node ? Search(node, part) : (root_ && Matches(root_, part) ? root_ : nullptr);
        if (!found) found = CreateNode(node, part, std::string());
        if (!found) {
            return Logger().Error("AddNode: intermediate node '%s' could not be added for '%s'",
                                  std::string(part.start, part.length).c_str(), path);
        }
        node = found;
        SplitPart(part.next, part);
    }
    if (!CreateNode(node, part, value)) return Logger().Error("AddNode: leaf node could not be added for '%s'", path);
    return true;
}

bool ParamIO::WriteAttribute(const char* path, const char* name, const std::string& value) {
    XmlNode* node = FindOrCreatePath(path, "AddNodeAttribute");
    if (!node) return false;
    const std::string qualified = Shown(name);
    const size_t colon = qualified.find(':');
    if (colon == std::string::npos) {
        node->SetAttr(XmlAttr(qualified, std::string(), std::string(), value));
    } else {
        // "p:id" is stored as name "id" with prefix "p", the split form that ReadAttribute
        // compares against.
        node->SetAttr(XmlAttr(qualified.substr(colon + 1), qualified.substr(0, colon), std::string(), value));
    }
    return true;
}

bool ParamIO::AddTree(const char* path, XmlNode* subtree) {
    if (!subtree) return Logger().Error("AddTree: no subtree for '%s'", Shown(path));
    XmlNode* node = FindOrCreatePath(path, "AddTree");
    if (!node) return false;
    node->AddNode(subtree);
    // The parent link tells whether AddNode took the subtree, and so who owns it now.
    return subtree->GetParent() == node;
}

} // namespace xml
} // namespace zr
