// How deeply the elements of an XML text nest, measured before a recursive parser sees it.
#pragma once

#include <cstddef>

// TinyXML's parser and its tree's destructor recurse once per element level, so a damaged text
// of many thousand open tags overflows the stack; deeper texts than this are refused unread.
const size_t kMaxXmlNesting = 256;

// The most start tags open at once, counting every tag a parser could take for an element:
// comments, CDATA, declarations and quoted attribute values are skipped, an end tag closes one
// level and an empty-element tag none. Never below what the parser reaches.
size_t XmlNestingDepth(const char* text, size_t length);
