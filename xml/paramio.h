#pragma once
// The parameter document of application-server requests: an XML tree whose
// elements are addressed by paths of element names ("APPMODUser.Login:Name").
// Repeated elements are walked with a cursor per parent element: a search
// starts at the parent's cursor and leaves it on the element found, so the
// children of one element are found in document order until Restart.
#include <cstddef>
#include <locale>
#include <sstream>
#include <string>
#include <unordered_map>

#include "xml/xmlnode.h"
#include "xml/export.h"

namespace zr {
namespace xml {

class XML_API ParamIO {
public:
    explicit ParamIO(const char* delimiter = ":");
    // Copies the delimiter and the tree; the copy's cursors start afresh.
    ParamIO(const ParamIO& other);
    ParamIO& operator=(const ParamIO& other);
    ~ParamIO();

    void SetDelimiter(const char* delimiter);

    // Replaces the document by the one parsed from text (with the calling
    // thread's parser); a text that is not well-formed leaves it empty.
    void readString(const char* text);
    void readString(const std::string& text);
    // The declaration line and the tree; empty without a tree.
    void writeString(std::string& out) const;
    // The root's qualified name, empty without a root.
    std::string GetRootTag() const;

    // Deletes the tree and forgets all cursors.
    void clear();
    // Forgets all cursors; the tree stays.
    void Restart();

    bool NodeExist(const char* path);
    // Moves the cursor of the element's parent past the element at path.
    void NextNode(const char* path);

    bool read(const char* path, std::string& out);
    bool FindNodeValue(const char* path, std::string& out) { return read(path, out); }
    // The attribute whose qualified name is name, on the element at path.
    bool ReadAttribute(const char* path, const char* name, std::string& out);
    bool FindNodeAttribute(const char* path, const char* name, std::string& out) {
        return ReadAttribute(path, name, out);
    }

    // Adds an element with the value; the last component is always a new
    // element, the ones before it are found or made.
    bool write(const char* path, const std::string& value);
    bool AddNode(const char* path, const std::string& value) { return write(path, value); }
    // Sets an attribute on the element at path, making the path as needed.
    bool WriteAttribute(const char* path, const char* name, const std::string& value);
    bool AddNodeAttribute(const char* path, const char* name, const std::string& value) {
        return WriteAttribute(path, name, value);
    }
    // Appends subtree under the element at path, making the path as needed.
    // On success the document owns the subtree; on failure it stays the
    // caller's.
    bool AddTree(const char* path, XmlNode* subtree);

    // Converts the value text by stream extraction; true whenever the
    // element exists, whether or not the text converts.
    template <class T>
    bool read(const char* path, T& value) {
        std::string text;
        if (!read(path, text)) return false;
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        in >> value;
        return true;
    }
    template <class T>
    bool write(const char* path, const T& value) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        return write(path, out.str());
    }

private:
    struct PathPart {
        const char* start = nullptr;
        size_t length = 0;
        const char* next = nullptr;
    };

    // Splits the component at text; false when it is empty.
    bool SplitPart(const char* text, PathPart& part) const;
    bool ValidPath(const char* path) const;
    static bool Matches(const XmlNode* node, const PathPart& part);
    XmlNode::NodeIterator& Cursor(XmlNode* parent);
    // Searches parent's children from its cursor; the cursor moves to the
    // match and stays where it was when nothing matches.
    XmlNode* Search(XmlNode* parent, const PathPart& part);
    XmlNode* FindNode(const char* path);
    // Finds or makes every element of the path.
    XmlNode* FindOrCreatePath(const char* path, const char* operation);
    XmlNode* CreateNode(XmlNode* parent, const PathPart& part, const std::string& value);

    std::string delimiter_;
    XmlNode* root_ = nullptr;
    std::unordered_map<const XmlNode*, XmlNode::NodeIterator> cursors_;
};

} // namespace xml
} // namespace zr
