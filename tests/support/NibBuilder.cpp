/*
 * Builds the XML text of a nib in memory and writes it to a file. Every object and property
 * becomes a node in one vector, and nodes refer to their children by index; the top-level list
 * holds the indexes of root objects. An Object handle carries the builder and its own node's
 * index, and its setters append leaf children to that node. Outlets, actions and bindings are
 * stored as finished strings. xml() writes the object tree first, with indentation, and then
 * writes every connection, whatever order the calls came in.
 */
#include <CoreFoundation/CFPlatformRoot.h>
#include <Foundation/NibBuilder.h>

#include <cstdio>
#include <fstream>

namespace {

// Works one character at a time, so the ampersand of an entity it has just inserted is never
// escaped again. For example, a<b becomes a&lt;b.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// For example, keyed("integer", "width", "640") gives <integer key="width">640</integer>.
std::string keyed(const char* element, const std::string& key, const std::string& value) {
  return "<" + std::string(element) + " key=\"" + escaped(key) + "\">" + escaped(value) + "</" + element +
         ">";
}

// The key and id attributes appear only when they are non-empty, and the class attribute always
// comes last. Top-level objects pass an empty key.
std::string objectTag(const std::string& key, const std::string& className, const std::string& id) {
  std::string tag = "<object";
  if (!key.empty()) tag += " key=\"" + escaped(key) + "\"";
  if (!id.empty()) tag += " id=\"" + escaped(id) + "\"";
  return tag + " class=\"" + escaped(className) + "\">";
}

}  // namespace

// Returns the index of the new node, which is how parents and the top-level list refer to it.
size_t NibBuilder::addNode(std::string text, bool container, std::string closing) {
  mNodes.push_back({std::move(text), {}, container, std::move(closing)});
  return mNodes.size() - 1;
}

NibBuilder::Object NibBuilder::object(const std::string& className, const std::string& id) {
  size_t index = addNode(objectTag({}, className, id), true, "</object>");
  mTopLevel.push_back(index);
  return Object(this, index);
}

// Each setter adds one leaf child to this object's node and returns the handle, so calls can be
// chained.
NibBuilder::Object& NibBuilder::Object::setString(const std::string& key, const std::string& value) {
  mBuilder->mNodes[mIndex].children.push_back(mBuilder->addNode(keyed("string", key, value), false, {}));
  return *this;
}

NibBuilder::Object& NibBuilder::Object::setInteger(const std::string& key, long long value) {
  mBuilder->mNodes[mIndex].children.push_back(
      mBuilder->addNode(keyed("integer", key, std::to_string(value)), false, {}));
  return *this;
}

NibBuilder::Object& NibBuilder::Object::setReal(const std::string& key, double value) {
  char text[64];
  // %.17g keeps enough digits for the value to read back as the same double. For example, 0.1 is
  // written as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  mBuilder->mNodes[mIndex].children.push_back(mBuilder->addNode(keyed("real", key, text), false, {}));
  return *this;
}

NibBuilder::Object& NibBuilder::Object::setBool(const std::string& key, bool value) {
  mBuilder->mNodes[mIndex].children.push_back(
      mBuilder->addNode(keyed("bool", key, value ? "YES" : "NO"), false, {}));
  return *this;
}

NibBuilder::Object& NibBuilder::Object::setReference(const std::string& key, const std::string& id) {
  std::string text = "<reference key=\"" + escaped(key) + "\" ref=\"" + escaped(id) + "\"/>";
  mBuilder->mNodes[mIndex].children.push_back(mBuilder->addNode(text, false, {}));
  return *this;
}

NibBuilder::Object& NibBuilder::Object::setReferences(const std::string& key,
                                                      const std::vector<std::string>& ids) {
  // The whole array is one leaf node. An empty list gives <array key="k"></array>.
  std::string text = "<array key=\"" + escaped(key) + "\">";
  for (const std::string& id : ids) text += "<reference ref=\"" + escaped(id) + "\"/>";
  text += "</array>";
  mBuilder->mNodes[mIndex].children.push_back(mBuilder->addNode(text, false, {}));
  return *this;
}

NibBuilder::Object NibBuilder::Object::object(const std::string& key, const std::string& className,
                                              const std::string& id) {
  // Unlike a top-level object, a nested one carries a key and is not added to the top-level list.
  size_t index = mBuilder->addNode(objectTag(key, className, id), true, "</object>");
  mBuilder->mNodes[mIndex].children.push_back(index);
  return Object(mBuilder, index);
}

void NibBuilder::outlet(const std::string& source, const std::string& key, const std::string& destination) {
  mConnections.push_back("<outlet source=\"" + escaped(source) + "\" key=\"" + escaped(key) +
                         "\" destination=\"" + escaped(destination) + "\"/>");
}

void NibBuilder::action(const std::string& source, const std::string& selector,
                        const std::string& destination) {
  mConnections.push_back("<action source=\"" + escaped(source) + "\" selector=\"" + escaped(selector) +
                         "\" destination=\"" + escaped(destination) + "\"/>");
}

void NibBuilder::binding(const std::string& source, const std::string& binding,
                         const std::string& destination, const std::string& keyPath,
                         const std::string& transformerName) {
  std::string text = "<binding source=\"" + escaped(source) + "\" binding=\"" + escaped(binding) +
                     "\" destination=\"" + escaped(destination) + "\" keyPath=\"" + escaped(keyPath) + "\"";
  // The transformer attribute is written only when a name is given.
  if (!transformerName.empty()) text += " transformer=\"" + escaped(transformerName) + "\"";
  mConnections.push_back(text + "/>");
}

// Indents by two spaces per level. A leaf takes one line; a container writes its opening line,
// then its children one level deeper, then its closing line at its own depth.
void NibBuilder::write(size_t index, int depth, std::string& out) const {
  const Node& node = mNodes[index];
  out += std::string(size_t(depth) * 2, ' ') + node.text + "\n";
  if (!node.container) return;
  for (size_t child : node.children) write(child, depth + 1, out);
  out += std::string(size_t(depth) * 2, ' ') + node.closing + "\n";
}

std::string NibBuilder::xml() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nib>\n";
  // Root objects sit at depth 1 inside <nib>. The connections follow in a single block, four
  // spaces in.
  for (size_t index : mTopLevel) write(index, 1, out);
  out += "  <connections>\n";
  for (const std::string& connection : mConnections) out += "    " + connection + "\n";
  out += "  </connections>\n</nib>\n";
  return out;
}

bool NibBuilder::writeToFile(const std::string& path) const {
  size_t slash = path.rfind('/');
  // Parent folders are made only when the path contains a slash.
  if (slash != std::string::npos) CFPlatform::makeFolders(path.substr(0, slash));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << xml();
  // The flushed stream converts to false if opening the file or writing to it failed.
  return bool(file.flush());
}
