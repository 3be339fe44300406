#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutation testing of grades: would the tests notice?

Makes small faults ("mutants") in src/, one at a time: a relational,
arithmetic or logical operator swapped, a constant moved by one, a condition
negated, a statement deleted, a return at the start of a function. Each mutant
is built incrementally in one of a few worker copies of the tree, and the
ctest suite runs on it with a time limit for each test, stopping at the first
failure. A mutant that no test notices survives. The surviving mutants that
are equivalent to the program, or that only change its speed, are named in
tests/mutation/accepted_survivors.txt with a reason; any other survivor fails
the run (exit status 1).

The sources of the tree the script runs on are never written to: the
mutants are made in worker copies in build/mutation/, kept between runs so
that a later run rebuilds only what changed. The copies' files are put back
when a run ends, however it ends; one that was killed outright is put right by
the next run, which first makes each copy equal to the tree again.

    tests/mutation/mutate.py                  # every mutant
    tests/mutation/mutate.py --sample 40      # 40 of them, at random
    tests/mutation/mutate.py --files src/main.cpp --list-only

Python 3 standard library only.
"""

import argparse
import fcntl
import fnmatch
import hashlib
import json
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import uuid
from dataclasses import dataclass
from pathlib import Path

SCRIPT_DIR = Path(__file__).resolve().parent
DEFAULT_ROOT = SCRIPT_DIR.parent.parent
DEFAULT_ACCEPTED = SCRIPT_DIR / "accepted_survivors.txt"

# Files of src/ that no test on Linux can reach: the Windows side of the
# system calls.
UNREACHABLE_FILES = ("*_windows.cpp", "*_windows.hpp")
# Files of src/ that a script writes: the character table, made by
# tools/make_character_table.py and checked code point by code point against
# the Unicode Character Database by a unit test; each of its thousands of
# ranges would be mutants that only that test tells.
GENERATED_FILES = ("character_class_table.hpp",)
SOURCE_SUFFIXES = (".cpp", ".hpp")

# What a worker copy leaves out of the tree: build trees, the repository,
# caches.
COPY_EXCLUDED_TOP = {"build", ".git", ".cache"}
COPY_EXCLUDED_ANYWHERE = {"__pycache__"}

# Marks every process that a worker's tests start, so that one left behind
# by a test that timed out can be found and ended.
TOKEN_VARIABLE = "GRADES_MUTATION_RUN"

# A test that takes this long on the unmutated build runs after the others.
SLOW_TEST = 0.5


# ---------------------------------------------------------------------------
# Reading C++: tokens


@dataclass
class Token:
    kind: str  # "ident", "number", "string", "char", "punct"
    text: str
    start: int
    end: int
    line: int
    space_before: bool
    space_after: bool = False


PUNCTUATORS = sorted(
    """>>= <<= <=> ... ->* :: -> ++ -- << >> <= >= == != && || += -= *= /= %=
    &= |= ^= .* ## { } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #""".split(),
    key=len,
    reverse=True,
)
STRING_PREFIXES = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"}
NUMBER_RE = re.compile(r"\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*")
IDENT_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class LexError(Exception):
    pass


def tokenize(text):
    """The tokens of text, leaving out comments and preprocessor lines."""
    tokens = []
    i = 0
    line = 1
    n = len(text)
    at_line_start = True
    space = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            space = True
            continue
        if c in " \t\r\f\v":
            i += 1
            space = True
            continue
        if c == "\\" and text.startswith("\n", i + 1):
            i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                if text[i] == "\\" and text.startswith("\n", i + 1):
                    line += 1
                    i += 1
                i += 1
            space = True
            continue
        if text.startswith("/*", i):
            i, line = past_block_comment(text, i, line)
            space = True
            continue
        if c == "#" and at_line_start:
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text.startswith("/*", i):
                    i, line = past_block_comment(text, i, line)
                    continue
                if text[i] == "\\" and text.startswith("\n", i + 1):
                    line += 1
                    i += 1
                i += 1
            space = True
            continue
        at_line_start = False
        start = i
        start_line = line
        match = IDENT_RE.match(text, i)
        if match:
            word = match.group()
            after = match.end()
            if word in STRING_PREFIXES and after < n and text[after] in "\"'":
                if text[after] == '"' and word.endswith("R"):
                    i = raw_string_end(text, after, line)
                else:
                    i = quoted_end(text, after, line)
                kind = "string" if text[after] == '"' else "char"
            else:
                i = after
                kind = "ident"
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            i = NUMBER_RE.match(text, i).end()
            kind = "number"
        elif c in "\"'":
            i = quoted_end(text, i, line)
            kind = "string" if c == '"' else "char"
        else:
            for punct in PUNCTUATORS:
                if text.startswith(punct, i):
                    i += len(punct)
                    break
            else:
                raise LexError(f"line {line}: unexpected character {c!r}")
            kind = "punct"
        line += text.count("\n", start, i)
        tokens.append(Token(kind, text[start:i], start, i, start_line, space))
        space = False
    for index, token in enumerate(tokens):
        following = tokens[index + 1] if index + 1 < len(tokens) else None
        token.space_after = following is None or following.space_before
    return tokens


def quoted_end(text, i, line):
    quote = text[i]
    i += 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == quote:
            return i + 1
        if text[i] == "\n":
            break
        i += 1
    raise LexError(f"line {line}: literal never closed")


def past_block_comment(text, i, line):
    """Where the /* comment at i ends, and the line there."""
    close = text.find("*/", i + 2)
    if close < 0:
        raise LexError(f"line {line}: comment never closed")
    return close + 2, line + text.count("\n", i, close)


def raw_string_end(text, i, line):
    open_paren = text.find("(", i)
    if open_paren < 0:
        raise LexError(f"line {line}: raw string without (")
    delimiter = text[i + 1 : open_paren]
    close = text.find(")" + delimiter + '"', open_paren)
    if close < 0:
        raise LexError(f"line {line}: raw string never closed")
    return close + len(delimiter) + 2


# ---------------------------------------------------------------------------
# Reading C++: where mutants go

KEYWORDS = set(
    """alignas alignof asm auto bool break case catch char char8_t char16_t
    char32_t class concept const consteval constexpr constinit const_cast
    continue co_await co_return co_yield decltype default delete do double
    dynamic_cast else enum explicit export extern false float for friend goto
    if inline int long mutable namespace new noexcept nullptr operator private
    protected public register reinterpret_cast requires return short signed
    sizeof static static_assert static_cast struct switch template this
    thread_local throw true try typedef typeid typename union unsigned using
    virtual void volatile wchar_t while""".split()
)
# A statement that starts with one of these declares something.
DECLARATION_STARTS = set(
    """auto bool char char8_t char16_t char32_t class const consteval constexpr
    constinit double enum extern float inline int long register short signed
    static struct thread_local typedef typename union unsigned using void
    volatile wchar_t static_assert""".split()
)
# Keywords whose operand is a type or is never evaluated as written.
UNMUTATED_GROUPS = {
    "static_assert",
    "alignas",
    "alignof",
    "decltype",
    "noexcept",
    "__attribute__",
    "typeid",
    "requires",
    "__declspec",
    "sizeof",
}
OPERAND_KEYWORDS = {"this", "true", "false", "nullptr"}
SPECIFIERS = {
    "inline",
    "static",
    "constexpr",
    "consteval",
    "constinit",
    "virtual",
    "explicit",
    "friend",
    "extern",
    "thread_local",
}

RELATIONAL = {
    "<": ["<=", ">"],
    "<=": ["<", ">="],
    ">": [">=", "<"],
    ">=": [">", "<="],
    "==": ["!="],
    "!=": ["=="],
}
ARITHMETIC = {
    "+": ["-"],
    "-": ["+"],
    "*": ["/"],
    "/": ["*"],
    "%": ["/"],
    "<<": [">>"],
    ">>": ["<<"],
    "&": ["|"],
    "|": ["&"],
    "^": ["|"],
    "+=": ["-="],
    "-=": ["+="],
    "*=": ["/="],
    "/=": ["*="],
    "%=": ["/="],
    "<<=": [">>="],
    ">>=": ["<<="],
    "&=": ["|="],
    "|=": ["&="],
    "^=": ["|="],
    "++": ["--"],
    "--": ["++"],
}
LOGICAL = {"&&": ["||"], "||": ["&&"]}
COMPOUND_OR_STEP = {"+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "++", "--"}
# Each kind of change, as a run prints it.
OPERATORS = (
    "relational",
    "arithmetic",
    "logical",
    "constant",
    "array-size",
    "negate-condition",
    "delete-statement",
    "early-return",
)

BINARY_OPERATORS = (set(RELATIONAL) | set(ARITHMETIC) | set(LOGICAL) | {"?", "=", ":"}) - {
    "++",
    "--",
}


@dataclass
class Site:
    """A place for a mutant: edits on the text, (start, end, replacement)."""

    operator: str
    token_index: int
    edits: list
    note: str


class SourceFile:
    """One file of src/, read into tokens and mutation sites."""

    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.tokens = tokenize(text)
        self.count = len(self.tokens)
        self.match = self.match_groups()
        self.skipped = [False] * self.count
        self.template_end = {}
        self.context = [""] * self.count
        self.sites = []
        # The sizes of arrays, each a single number, as `std::array<char, 16>`
        # and `int sizes[4]` have them: an array made smaller than the code
        # still fills is a memory fault, which the sanitize build notices.
        self.array_sizes = []
        self.mark_templates()
        self.mark_unmutated_groups()
        self.parse_declarations(0, self.count, "")
        self.token_sites()
        self.array_size_sites()

    # -- structure ---------------------------------------------------------

    def match_groups(self):
        match = [None] * self.count
        stack = []
        pairs = {")": "(", "]": "[", "}": "{"}
        for index, token in enumerate(self.tokens):
            if token.kind != "punct":
                continue
            if token.text in "([{":
                stack.append(index)
            elif token.text in pairs:
                if not stack or self.tokens[stack[-1]].text != pairs[token.text]:
                    raise LexError(f"line {token.line}: unbalanced {token.text}")
                opened = stack.pop()
                match[opened] = index
                match[index] = opened
        if stack:
            raise LexError(f"line {self.tokens[stack[-1]].line}: never closed")
        return match

    def text_at(self, index):
        return self.tokens[index].text if 0 <= index < self.count else ""

    def is_operand_end(self, index):
        if index < 0:
            return False
        token = self.tokens[index]
        if token.kind in ("number", "string", "char"):
            return True
        if token.kind == "ident":
            return token.text not in KEYWORDS or token.text in OPERAND_KEYWORDS
        if token.text in ("++", "--"):  # x++ ends an operand, ++x does not
            return index > 0 and self.tokens[index - 1].kind == "ident"
        return token.text in (")", "]", "}")

    def template_close(self, open_index):
        """The index of the > that closes the template arguments opened at
        open_index, or None when the < is a comparison."""
        before = self.text_at(open_index - 1)
        if not (self.tokens[open_index - 1].kind == "ident" if open_index > 0 else False):
            return None
        if (
            before in KEYWORDS
            and before not in ("template", "operator")
            and not before.endswith("_cast")
        ):
            return None
        depth = 0
        parens = 0
        for index in range(open_index, self.count):
            token = self.tokens[index]
            text = token.text
            if token.kind in ("ident", "number"):
                continue
            if token.kind in ("string", "char"):
                return None
            if text == "<":
                depth += 1
            elif text == ">":
                depth -= 1
            elif text == ">>":
                depth -= 2
            elif text in ("(", "["):
                parens += 1
            elif text in (")", "]"):
                parens -= 1
                if parens < 0:
                    return None
            elif text not in ("::", ",", "*", "&", "...", "+", "-"):
                return None
            if depth <= 0:
                return index if parens == 0 else None
        return None

    def mark_templates(self):
        for index, token in enumerate(self.tokens):
            if token.text != "<" or self.skipped[index]:
                continue
            close = self.template_close(index)
            if close is None:
                continue
            self.template_end[index] = close
            for inner in range(index, close + 1):
                self.skipped[inner] = True
            if (
                self.text_at(index - 1) == "array"
                and close - 2 > index
                and self.text_at(close - 2) == ","
                and self.tokens[close - 1].kind == "number"
            ):
                self.array_sizes.append(close - 1)

    def mark_unmutated_groups(self):
        for index, token in enumerate(self.tokens):
            if token.text in UNMUTATED_GROUPS and self.text_at(index + 1) == "(":
                close = self.match[index + 1]
                for inner in range(index, close + 1):
                    self.skipped[inner] = True
            elif token.text == "operator":
                # The operator's own name is not an expression.
                self.skipped[index] = True
                after = index + 1
                if self.text_at(after) == "(" and self.text_at(after + 1) == ")":
                    self.skipped[after] = self.skipped[after + 1] = True
                else:
                    while after < self.count and self.text_at(after) != "(":
                        self.skipped[after] = True
                        after += 1
            elif token.text == "[" and self.text_at(index + 1) == "[":
                # An attribute, [[nodiscard]].
                close = self.match[index]
                for inner in range(index, close + 1):
                    self.skipped[inner] = True

    def statement_end(self, index, end):
        """The index of the ; that ends the statement starting at index."""
        while index < end:
            text = self.tokens[index].text
            if text in ("(", "[", "{"):
                index = self.match[index] + 1
                continue
            if text == ";" or text == "}":
                return index
            index += 1
        return end

    def parse_declarations(self, index, end, context):
        while index < end:
            text = self.tokens[index].text
            if text == ";":
                index += 1
            elif text == "namespace":
                after = index + 1
                while after < end and self.text_at(after) not in ("{", ";", "="):
                    after += 1
                if self.text_at(after) == "{":
                    self.parse_declarations(after + 1, self.match[after], context)
                    index = self.match[after] + 1
                else:
                    index = self.statement_end(after, end) + 1
            elif text == "template" and self.text_at(index + 1) == "<":
                close = self.template_end.get(index + 1)
                index = (close + 1) if close is not None else index + 2
            elif text in ("public", "private", "protected") and self.text_at(index + 1) == ":":
                index += 2
            elif text in ("using", "typedef", "static_assert", "friend"):
                index = self.statement_end(index, end) + 1
            elif (
                text == "extern"
                and self.tokens[index + 1].kind == "string"
                and self.text_at(index + 2) == "{"
            ):
                self.parse_declarations(index + 3, self.match[index + 2], context)
                index = self.match[index + 2] + 1
            elif text == "enum":
                index = self.statement_end(index, end) + 1
                while self.text_at(index - 1) == "}":  # enum E { ... } then ;
                    index = self.statement_end(index, end) + 1
            elif text in ("struct", "class", "union") and self.class_body(index, end) is not None:
                body = self.class_body(index, end)
                name = self.text_at(index + 1)
                inner = f"{context}::{name}" if context else name
                self.parse_declarations(body + 1, self.match[body], inner)
                index = self.statement_end(self.match[body] + 1, end) + 1
            elif text == "}":
                index += 1
            else:
                index = self.parse_declaration(index, end, context)

    def class_body(self, index, end):
        while index < end:
            text = self.tokens[index].text
            if text == "{":
                return index
            if text in (";", "(", "="):
                return None
            if text == "<" and index in self.template_end:
                index = self.template_end[index]
            index += 1
        return None

    def parse_declaration(self, start, end, context):
        """One declaration at namespace or class scope; a function's body is
        read for its statements."""
        index = start
        params = None
        name_start = None
        name = None
        in_initializers = False
        after_arrow = False
        while index < end:
            token = self.tokens[index]
            text = token.text
            if text == "operator" and params is None:
                name_start = index
                after = index + 1
                if self.text_at(after) == "(" and self.text_at(after + 1) == ")":
                    after += 2
                while after < end and self.text_at(after) != "(":
                    after += 1
                name = "operator" + "".join(t.text for t in self.tokens[index + 1 : after])
                params = after
                index = self.match[after] + 1
                continue
            if text == "(":
                if params is None and index > start and self.tokens[index - 1].kind == "ident":
                    params = index
                    name_start, name = self.qualified_name(index - 1)
                elif in_initializers:
                    self.scan_expression(index + 1, self.match[index], context)
                index = self.match[index] + 1
                continue
            if text == "[":
                if params is None and self.tokens[index - 1].kind == "ident":
                    # An array's size: changing it cannot compile meaningfully.
                    for inner in range(index, self.match[index] + 1):
                        self.skipped[inner] = True
                index = self.match[index] + 1
                continue
            if text == "<" and index in self.template_end:
                index = self.template_end[index] + 1
                continue
            if text == ":" and params is not None and self.text_at(index - 1) == ")":
                in_initializers = True
                index += 1
                continue
            if text == "->" and params is not None:
                after_arrow = True
                index += 1
                continue
            if text == "{":
                previous = self.text_at(index - 1)
                body = params is not None and (
                    after_arrow
                    or previous
                    in (")", "const", "override", "final", "noexcept", "mutable", "&", "&&")
                    or (in_initializers and previous in (")", "}"))
                )
                if body:
                    # Overloads share a name, not their parameters.
                    parameters = self.text[
                        self.tokens[params].start : self.tokens[self.match[params]].end
                    ]
                    function = (f"{context}::{name}" if context else name) + normalized(parameters)
                    returns = self.return_type(start, name_start)
                    self.parse_function_body(index, function, returns)
                    return self.match[index] + 1
                self.scan_expression(index + 1, self.match[index], context)
                index = self.match[index] + 1
                continue
            if text == "=":
                stop = self.statement_end(index, end)
                self.scan_expression(index + 1, stop, context)
                return stop + 1
            if text == ";":
                return index + 1
            if text == "}":
                return index
            index += 1
        return end

    def qualified_name(self, last):
        first = last
        while (
            self.text_at(first - 1) == "::"
            and first >= 2
            and self.tokens[first - 2].kind == "ident"
        ):
            first -= 2
        if self.text_at(first - 1) == "~":
            first -= 1
        return first, "".join(t.text for t in self.tokens[first : last + 1])

    def return_type(self, start, name_start):
        words = []
        index = start
        while index < (name_start if name_start is not None else start):
            token = self.tokens[index]
            if token.text == "[" and self.text_at(index + 1) == "[":
                index = self.match[index] + 1
                continue
            if token.text not in SPECIFIERS:
                words.append(token.text)
            index += 1
        return words

    def parse_function_body(self, open_index, function, returns):
        close = self.match[open_index]
        for index in range(open_index, close + 1):
            if not self.context[index]:
                self.context[index] = function
        if close > open_index + 1 and returns is not None:
            self.early_return_sites(open_index, returns)
        self.parse_block(open_index + 1, close, function, "function")

    def early_return_sites(self, open_index, returns):
        if not returns or returns == ["void"]:
            values = [""]
        elif returns == ["bool"]:
            values = [" true", " false"]
        elif "auto" in returns or "decltype" in returns or returns[-1] in ("&", "&&"):
            return
        else:
            values = [" {}"]
        first = self.tokens[open_index + 1]
        for value in values:
            statement = f"return{value};"
            body_start = self.text[first.start : first.start + len(statement)]
            if body_start == statement:
                continue
            edit = (self.tokens[open_index].end, self.tokens[open_index].end, f" {statement}")
            self.sites.append(Site("early-return", open_index, [edit], statement))

    def parse_block(self, index, end, context, kind):
        while index < end:
            index = self.parse_statement(index, end, context, True, kind)

    def parse_statement(self, index, end, context, in_block, block_kind):
        token = self.tokens[index]
        text = token.text
        if text == "{":
            # The body of a switch or a loop is of its kind; a block in a
            # block is a block.
            self.parse_block(
                index + 1, self.match[index], context, "block" if in_block else block_kind
            )
            return self.match[index] + 1
        if text == ";":
            return index + 1
        if text in ("if", "while", "switch"):
            condition = index + 1
            if self.text_at(condition) == "constexpr":
                condition += 1
            if self.text_at(condition) != "(":
                return self.statement_end(index, end) + 1
            close = self.match[condition]
            self.scan_expression(condition + 1, close, context)
            if text != "switch":
                self.negation_site(condition + 1, close)
            body_kind = {"while": "loop", "switch": "switch"}.get(text, "block")
            after = self.parse_statement(close + 1, end, context, False, body_kind)
            if text == "if" and self.text_at(after) == "else":
                after = self.parse_statement(after + 1, end, context, False, "block")
            return after
        if text == "for" and self.text_at(index + 1) == "(":
            close = self.match[index + 1]
            self.scan_expression(index + 2, close, context)
            semicolons = [
                i for i in self.top_level(index + 2, close) if self.tokens[i].text == ";"
            ]
            if len(semicolons) == 2 and semicolons[1] > semicolons[0] + 1:
                self.negation_site(semicolons[0] + 1, semicolons[1])
            return self.parse_statement(close + 1, end, context, False, "loop")
        if text == "do":
            after = self.parse_statement(index + 1, end, context, False, "loop")
            if self.text_at(after) == "while" and self.text_at(after + 1) == "(":
                close = self.match[after + 1]
                self.scan_expression(after + 2, close, context)
                self.negation_site(after + 2, close)
                return self.statement_end(close, end) + 1
            return after
        if text in ("case", "default"):
            after = index + 1
            while after < end and self.text_at(after) != ":":
                after += 1
            return after + 1
        if token.kind == "ident" and text not in KEYWORDS and self.text_at(index + 1) == ":":
            return index + 2  # a label
        stop = self.statement_end(index, end)
        if text in ("break", "continue", "return") and stop == index + 1:
            # Deleting the last statement of what it leaves is no change.
            ends_at = self.text_at(stop + 1) == "}" and in_block
            trivial = ends_at and (
                (text == "break" and block_kind == "switch")
                or (text == "continue" and block_kind == "loop")
                or (text == "return" and block_kind == "function")
            )
            if not trivial:
                self.deletion_site(index, stop, in_block)
            return stop + 1
        self.scan_expression(index, stop, context)
        if self.is_declaration(index, stop):
            self.mark_array_sizes(index, stop)
        elif text not in ("return", "goto", "throw", "co_return"):
            self.deletion_site(index, stop, in_block)
        return stop + 1

    def mark_array_sizes(self, index, stop):
        """In `T name[N] = ...`, N is no operand of an expression: it is left
        to array_size_sites, where it is a single number."""
        for inner in self.top_level(index, stop):
            text = self.tokens[inner].text
            if text in ("=", "{"):
                return
            if text == "[" and self.tokens[inner - 1].kind == "ident":
                close = self.match[inner]
                for skipped in range(inner, close + 1):
                    self.skipped[skipped] = True
                if close == inner + 2 and self.tokens[inner + 1].kind == "number":
                    self.array_sizes.append(inner + 1)

    def top_level(self, index, end):
        while index < end:
            yield index
            if self.tokens[index].text in ("(", "[", "{"):
                index = self.match[index]
            index += 1

    def is_declaration(self, index, end):
        token = self.tokens[index]
        if token.text in DECLARATION_STARTS:
            return True
        if token.kind != "ident" or token.text in KEYWORDS:
            return False
        while True:
            if self.tokens[index].kind != "ident":
                return False
            index += 1
            if self.text_at(index) == "<" and index in self.template_end:
                index = self.template_end[index] + 1
            if self.text_at(index) == "::":
                index += 1
                continue
            break
        while self.text_at(index) in ("const", "volatile", "*", "&", "&&"):
            index += 1
        return (
            index < end
            and self.tokens[index].kind == "ident"
            and self.tokens[index].text not in KEYWORDS
            and self.text_at(index + 1) in ("=", ";", "{", "(", "[", ",", ":")
        )

    def scan_expression(self, index, end, context):
        """Finds the lambdas in an expression and reads their bodies."""
        while index < end:
            text = self.tokens[index].text
            if (
                text == "["
                and not self.is_operand_end(index - 1)
                and self.text_at(index + 1) != "["
            ):
                after = self.match[index] + 1
                if self.text_at(after) == "(":
                    after = self.match[after] + 1
                while self.text_at(after) in ("mutable", "constexpr", "noexcept"):
                    after += 1
                if self.text_at(after) == "->":
                    while after < end and self.text_at(after) != "{":
                        after += 1
                if self.text_at(after) == "{" and after < end:
                    self.parse_block(after + 1, self.match[after], context, "lambda")
                    index = self.match[after] + 1
                    continue
            index += 1

    # -- statement-level sites -----------------------------------------------

    def negation_site(self, first, stop):
        """Negates the condition tokens[first:stop]."""
        if first >= stop:
            return
        top = list(self.top_level(first, stop))
        semicolons = [i for i in top if self.tokens[i].text == ";"]
        if semicolons:  # if (init; condition)
            first = semicolons[-1] + 1
            top = [i for i in top if i > semicolons[-1]]
        if first >= stop or any(self.tokens[i].text == "=" for i in top):
            return  # a declaration, if (auto x = f())
        if any(self.tokens[i].text == ":" for i in top):
            return  # a range-for
        if self.tokens[first].text == "!" and not any(
            self.tokens[i].text in BINARY_OPERATORS and self.tokens[i].space_before for i in top
        ):
            return  # !x: deleting its ! is the same mutant
        start = self.tokens[first].start
        finish = self.tokens[stop - 1].end
        edits = [(start, start, "!("), (finish, finish, ")")]
        self.sites.append(Site("negate-condition", first, edits, "!(...)"))

    def deletion_site(self, first, semicolon, in_block):
        start = self.tokens[first].start
        finish = self.tokens[semicolon].end
        self.sites.append(
            Site("delete-statement", first, [(start, finish, "" if in_block else "{}")], "deleted")
        )

    # -- token-level sites ---------------------------------------------------

    def token_sites(self):
        for index, token in enumerate(self.tokens):
            if self.skipped[index]:
                continue
            text = token.text
            if token.kind == "number":
                self.constant_sites(index)
            elif text in ("true", "false"):
                self.replace_site("constant", index, "false" if text == "true" else "true")
            elif token.kind != "punct":
                continue
            elif text in COMPOUND_OR_STEP:
                for other in ARITHMETIC[text]:
                    self.replace_site("arithmetic", index, other)
            elif self.is_binary(index):
                for table, operator in (
                    (RELATIONAL, "relational"),
                    (ARITHMETIC, "arithmetic"),
                    (LOGICAL, "logical"),
                ):
                    for other in table.get(text, []):
                        self.replace_site(operator, index, other)
            elif (
                text in ("-", "~", "!")
                and not self.is_operand_end(index - 1)
                and not token.space_after
            ):
                if text == "~" and self.is_destructor(index):
                    continue
                self.replace_site("logical" if text == "!" else "arithmetic", index, "")

    def is_destructor(self, index):
        """Whether the ~ at index names a destructor: ~Name( outside any
        function body."""
        return (
            not self.context[index]
            and index + 2 < self.count
            and self.tokens[index + 1].kind == "ident"
            and self.text_at(index + 2) == "("
        )

    def is_binary(self, index):
        """An operator between two operands, spaced as clang-format spaces
        them: `a & b` is an operator, `Type& name` a declarator."""
        token = self.tokens[index]
        return token.space_before and token.space_after and self.is_operand_end(index - 1)

    def replace_site(self, operator, index, replacement):
        token = self.tokens[index]
        self.sites.append(
            Site(operator, index, [(token.start, token.end, replacement)], replacement)
        )

    def constant_sites(self, index):
        for replacement in moved_by_one(self.tokens[index].text):
            self.replace_site("constant", index, replacement)

    def array_size_sites(self):
        for index in self.array_sizes:
            for replacement in moved_by_one(self.tokens[index].text):
                self.replace_site("array-size", index, replacement)


def moved_by_one(literal):
    """The literal plus one and minus one, written as C++; leaves out a
    change that gives the same value."""
    plain = literal.replace("'", "")
    lower = plain.lower()
    is_hex = lower.startswith("0x")
    if (is_hex and "p" in lower) or (not is_hex and any(c in lower for c in ".ef")):
        suffix_match = re.search(r"[fFlL]$", plain)
        suffix = suffix_match.group() if suffix_match else ""
        body = plain[: len(plain) - len(suffix)]
        try:
            value = float.fromhex(body) if is_hex else float(body)
        except ValueError:
            return []
        single = suffix in ("f", "F")
        results = []
        for step in (1.0, -1.0):
            moved = value + step
            if single:
                moved = struct.unpack("f", struct.pack("f", moved))[0]
                if moved == struct.unpack("f", struct.pack("f", value))[0]:
                    continue
            elif moved == value:
                continue
            written = repr(moved)
            if "e" not in written and "." not in written:
                written += ".0"
            written += suffix
            results.append(f"({written})" if moved < 0 else written)
        return results
    suffix = re.search(r"[uUlLzZ]*$", plain).group()
    digits = plain[: len(plain) - len(suffix)]
    if is_hex:
        value = int(digits, 16)
    elif lower.startswith("0b"):
        value = int(digits[2:], 2)
    elif len(digits) > 1 and digits.startswith("0"):
        value = int(digits, 8)
    else:
        value = int(digits)
    results = []
    for moved in (value + 1, value - 1):
        if moved < 0 and "u" in suffix.lower():
            continue
        if is_hex:
            width = len(digits) - 2
            written = f"{digits[:2]}{abs(moved):0{width}X}"
            if any(c in "abcdef" for c in digits[2:]):
                written = digits[:2] + written[2:].lower()
        elif lower.startswith("0b"):
            written = f"{digits[:2]}{abs(moved):b}"
        elif len(digits) > 1 and digits.startswith("0"):
            written = f"0{abs(moved):o}"
        else:
            written = str(abs(moved))
        written += suffix
        results.append(f"(-{written})" if moved < 0 else written)
    return results


# ---------------------------------------------------------------------------
# Mutants


@dataclass
class Mutant:
    identifier: str
    path: str  # relative to the root, with /
    line: int
    operator: str
    edits: list
    original: str  # the lines the mutant changes, as they are
    mutated: str  # the same lines with the mutant

    def apply(self, text):
        return apply_edits(text, 0, self.edits)

    def summary(self):
        before = " ".join(self.original.split())
        after = " ".join(self.mutated.split())
        return (
            f"{self.identifier}  {self.path}:{self.line}  {self.operator}: {before}  =>  {after}"
        )

    def diff(self, indent="    "):
        lines = [f"{indent}- {line}" for line in self.original.split("\n")]
        lines += [f"{indent}+ {line}" for line in self.mutated.split("\n")]
        return "\n".join(lines)


def normalized(text):
    return " ".join(text.split())


def apply_edits(segment, offset, edits):
    """segment, which starts at offset in its file, with the edits made."""
    for start, end, replacement in sorted(edits, reverse=True):
        segment = segment[: start - offset] + replacement + segment[end - offset :]
    return segment


def mutants_of(path, text):
    """Every mutant of one file, with identifiers that do not depend on where
    the mutated line stands in the file."""
    source = SourceFile(path, text)
    line_starts = [0]
    for position, character in enumerate(text):
        if character == "\n":
            line_starts.append(position + 1)

    def line_span(first, last):
        """The offsets of the whole lines holding text[first:last]."""
        start = text.rfind("\n", 0, first) + 1
        finish = text.find("\n", last)
        return start, (len(text) if finish < 0 else finish)

    drafts = []
    for site in source.sites:
        first = min(edit[0] for edit in site.edits)
        last = max(edit[1] for edit in site.edits)
        start, finish = line_span(first, last)
        region = text[start:finish]
        changed = apply_edits(region, start, site.edits)
        line = text.count("\n", 0, first) + 1
        line_text = text[line_starts[line - 1] : line_span(first, first)[1]]
        context = source.context[site.token_index]
        drafts.append((site, line, normalized(line_text), context, region, changed, first, last))

    # Which of the identical lines of its function the mutant is on.
    line_rank = {}
    for site, line, line_text, context, *_ in drafts:
        lines = line_rank.setdefault((context, line_text), [])
        if line not in lines:
            lines.append(line)
    mutants = []
    seen = {}
    for site, line, line_text, context, region, changed, first, last in drafts:
        rank = sorted(line_rank[(context, line_text)]).index(line)
        before = normalized(text[first:last])
        after = normalized(apply_edits(text[first:last], first, site.edits))
        key = (path, context, line_text, str(rank), site.operator, before, after)
        occurrence = seen.get(key, 0)
        seen[key] = occurrence + 1
        digest = hashlib.sha1(
            "\x1f".join(key + (str(occurrence),)).encode("utf-8", "surrogateescape")
        )
        identifier = f"{path}:{digest.hexdigest()[:10]}"
        mutants.append(Mutant(identifier, path, line, site.operator, site.edits, region, changed))
    mutants.sort(key=lambda m: (min(e[0] for e in m.edits), m.operator, m.identifier))
    return mutants


def source_files(root, selected):
    """The files of src/ to mutate, relative to root."""
    source_dir = root / "src"
    everything = sorted(
        p.relative_to(root).as_posix()
        for p in source_dir.rglob("*")
        if p.is_file() and p.suffix in SOURCE_SUFFIXES
    )
    reachable = [
        p
        for p in everything
        if not any(fnmatch.fnmatch(Path(p).name, u) for u in UNREACHABLE_FILES + GENERATED_FILES)
    ]
    if not selected:
        return reachable
    chosen = []
    for pattern in selected:
        pattern = Path(pattern).as_posix()
        if (root / pattern).is_file() and not pattern.startswith("src/"):
            pattern = (root / pattern).resolve().relative_to(root.resolve()).as_posix()
        hits = [
            p
            for p in reachable
            if fnmatch.fnmatch(p, pattern) or fnmatch.fnmatch(p, "src/" + pattern)
        ]
        if not hits:
            unreachable = [
                p
                for p in everything
                if fnmatch.fnmatch(p, pattern) or fnmatch.fnmatch(p, "src/" + pattern)
            ]
            if any(fnmatch.fnmatch(Path(p).name, g) for p in unreachable for g in GENERATED_FILES):
                raise UsageError(f"{pattern}: made by a script, and not mutated")
            if unreachable:
                raise UsageError(f"{pattern}: no test on Linux can reach it")
            raise UsageError(f"{pattern}: no such file of src/")
        chosen += [p for p in hits if p not in chosen]
    return chosen


class UsageError(Exception):
    pass


# ---------------------------------------------------------------------------
# The list of accepted survivors


@dataclass
class AcceptedEntry:
    identifier: str
    reason: str
    line: int


def read_accepted(path):
    entries = {}
    if not path.exists():
        return entries
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("#") and entries:
            raise UsageError(
                f"{path}:{number}: one line for each entry, and comments only above the first:"
                " a mutant's diff stays in the run's own report, survivors.txt"
            )
        if not stripped or stripped.startswith("#"):
            continue
        parts = stripped.split(None, 1)
        if len(parts) < 2 or ":" not in parts[0]:
            raise UsageError(f"{path}:{number}: expected an identifier and a reason")
        if parts[0] in entries:
            raise UsageError(f"{path}:{number}: {parts[0]} is listed twice")
        entries[parts[0]] = AcceptedEntry(parts[0], parts[1], number)
    return entries


# ---------------------------------------------------------------------------
# Worker copies


@dataclass
class Outcome:
    status: str  # "killed", "compiler", "timeout", "survived"
    killer: str = ""
    seconds: float = 0.0  # building and testing
    build_seconds: float = 0.0
    detail: str = ""


class Stopped(Exception):
    """The run is being stopped; the worker gives up its mutant."""


class Interrupted(Exception):
    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def sync_tree(source, copy, excluded):
    """Makes copy hold the files of source, writing only those that differ,
    so that an incremental build redoes only what changed."""
    wanted = set()
    for directory, dirnames, filenames in os.walk(source):
        relative = Path(directory).relative_to(source)
        dirnames[:] = sorted(
            d
            for d in dirnames
            if d not in COPY_EXCLUDED_ANYWHERE
            and not (relative == Path(".") and d in COPY_EXCLUDED_TOP)
            and (Path(directory) / d).resolve() not in excluded
        )
        (copy / relative).mkdir(parents=True, exist_ok=True)
        for name in filenames:
            source_file = Path(directory) / name
            target = copy / relative / name
            wanted.add((relative / name).as_posix())
            if source_file.is_symlink() or not source_file.is_file():
                continue
            content = source_file.read_bytes()
            if not target.is_file() or target.read_bytes() != content:
                write_fresh(target, content)
            shutil.copymode(source_file, target)
    for directory, dirnames, filenames in os.walk(copy):
        relative = Path(directory).relative_to(copy)
        if relative == Path("."):
            dirnames[:] = [d for d in dirnames if d not in COPY_EXCLUDED_TOP]
        for name in filenames:
            if (relative / name).as_posix() not in wanted:
                (Path(directory) / name).unlink()


_last_write_ns = 0
_write_lock = threading.Lock()


def write_fresh(path, content):
    """Writes content with a modification time later than any this script
    gave before, so that make never takes the file for up to date."""
    global _last_write_ns
    with _write_lock:
        stamp = max(time.time_ns(), _last_write_ns + 1_000_000)
        _last_write_ns = stamp
    temporary = path.with_name(path.name + ".mutate-tmp")
    temporary.write_bytes(content)
    os.utime(temporary, ns=(stamp, stamp))
    os.replace(temporary, path)


# A line of ctest's output for a test that ended: its number, then after the
# dots its status ("Passed", "***Failed", "***Timeout", "***Exception: ...")
# and its time.
TEST_STATUS_RE = re.compile(
    r"^\s*\d+/\d+ Test\s+#(\d+): .*? \.+\s*(?:\*\*\*)?(.+?)\s+([\d.]+) sec\s*$"
)
# Statuses that do not fail the run.
NOT_FAILED = ("Passed", "Skipped", "Not Run (Disabled)")


def parse_ctest(output, names):
    """The tests that ended, in the order they did: (name, status, seconds)."""
    results = []
    for line in output.splitlines():
        match = TEST_STATUS_RE.match(line)
        if match:
            number = int(match.group(1))
            name = names[number - 1] if 0 < number <= len(names) else f"#{number}"
            results.append((name, match.group(2), float(match.group(3))))
    return results


def failures(results):
    return [(name, status) for name, status, _ in results if status not in NOT_FAILED]


class Run:
    """What the workers share: the tests' kill record, the results, the stop
    flag and the processes that a stop has to end."""

    def __init__(self, args, token):
        self.args = args
        self.token = token
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.processes = set()
        self.kills = {}  # (file, test) -> mutants of the file that the test killed
        self.kills_total = {}
        self.durations = {}
        self.results = {}
        self.errors = []
        self.sanitized = None  # the SanitizedCopy, where survivors are tried again
        self.accepted = {}  # the accepted survivors, by identifier

    def record_kill(self, path, test):
        with self.lock:
            self.kills[(path, test)] = self.kills.get((path, test), 0) + 1
            self.kills_total[test] = self.kills_total.get(test, 0) + 1

    def test_order(self, path, names):
        """The tests, the likeliest to notice a mutant of path first, and the
        cheap before the slow."""
        with self.lock:

            def score(name):
                kills = (
                    self.kills.get((path, name), 0) + 0.1 * self.kills_total.get(name, 0) + 0.01
                )
                return kills / (self.durations.get(name, 0.1) + 0.05)

            return sorted(names, key=lambda name: -score(name))

    def start(self, command, **options):
        with self.lock:
            if self.stop.is_set():
                raise Stopped()
            process = subprocess.Popen(
                command,
                start_new_session=True,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
                errors="replace",
                **options,
            )
            self.processes.add(process)
        return process

    def finish(self, process, timeout):
        """Waits for the process; its output, or None if the time ran out."""
        try:
            output, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_process_group(process)
            output = None
            process.communicate()
        finally:
            with self.lock:
                self.processes.discard(process)
        if self.stop.is_set():
            raise Stopped()
        return output

    def end_everything(self):
        with self.lock:
            self.stop.set()
            processes = list(self.processes)
        for process in processes:
            end_process_group(process)
        end_marked_processes(self.token, whole_run=True)


def failed_outcome(failed, seconds, built, build_named=""):
    """The outcome of a run whose tests failed: killed by the first test that
    noticed the mutant, or a timeout where each failure was one."""
    noticed = [name for name, status in failed if status != "Timeout"]
    status, killer = ("killed", noticed[0]) if noticed else ("timeout", failed[0][0])
    return Outcome(status, killer=killer + build_named, seconds=seconds, build_seconds=built)


def end_process_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def end_marked_processes(token, whole_run=False):
    """Ends every process whose environment carries the token of a worker,
    or with whole_run any worker's token of the run that token names: what
    a test left running, even in a session of its own."""
    marker = f"{TOKEN_VARIABLE}={token}".encode()

    def marked(variable):
        return variable.startswith(marker + b"-") if whole_run else variable == marker

    for _ in range(5):
        found = False
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    variables = environ.read().split(b"\0")
            except OSError:
                continue
            if any(marked(v) for v in variables):
                found = True
                try:
                    os.kill(int(entry), signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        if not found:
            return


class Worker:
    """A copy of the tree in which mutants are built and tested, one at a
    time, with one preset."""

    def __init__(self, index, run, root, originals, build_jobs, test_jobs, preset=None):
        self.index = index
        self.run = run
        self.root = root
        self.tree = run.args.work_dir / (
            f"worker-{index}" if isinstance(index, int) else str(index)
        )
        self.preset = preset or run.args.preset
        self.build_dir = self.tree / "build" / f"mutation-{self.preset}"
        self.originals = originals
        self.build_jobs = build_jobs
        self.test_jobs = test_jobs
        self.mutated = None
        self.test_names = []
        self.token = f"{run.token}-{index}"

    def log(self, message):
        if self.run.args.verbose:
            print(f"[worker {self.index}] {message}", file=sys.stderr, flush=True)

    def copy_tree(self):
        self.tree.mkdir(parents=True, exist_ok=True)
        excluded = {self.run.args.work_dir.resolve()}
        sync_tree(self.root, self.tree, excluded)

    def prepare(self):
        """Copies the tree, configures and builds it."""
        self.copy_tree()
        self.build_tree()

    def build_tree(self):
        # Ninja, where it is installed: it starts a rebuild sooner than make.
        self.configure(self.preset, self.build_dir)
        self.command(
            ["cmake", "--build", str(self.build_dir), "-j", str(self.build_jobs)], "build"
        )
        listing = self.command(
            ["ctest", "--test-dir", str(self.build_dir), "--show-only=json-v1"], "list tests"
        )
        self.test_names = [test["name"] for test in json.loads(listing)["tests"]]
        if not self.test_names:
            raise RuntimeError("ctest finds no tests")

    def configure(self, preset, build_dir):
        generator = "Ninja" if shutil.which("ninja") else None
        cache = build_dir / "CMakeCache.txt"
        if (
            cache.exists()
            and generator
            and f"CMAKE_GENERATOR:INTERNAL={generator}\n" not in cache.read_text()
        ):
            shutil.rmtree(build_dir)
        if not cache.exists():
            configure = [
                "cmake",
                "--preset",
                preset,
                "-B",
                str(build_dir),
                "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                # Optimised across files, each mutant's link would compile
                # every test again; what a mutant changes is the same
                # without.
                "-DGRADES_LTO=OFF",
            ]
            self.command(
                configure + (["-G", generator] if generator else []), "configure", cwd=self.tree
            )

    def run_unmutated(self, build_dir, names, timeout, what):
        """Runs a build's suite with no mutant in place, which must pass; its output."""
        tests = self.run.start(
            self.ctest_command(timeout, stop=False, build_dir=build_dir),
            cwd=build_dir,
            env=self.test_environment(),
        )
        output = self.run.finish(tests, 1800)
        end_marked_processes(self.token)
        if output is None or tests.returncode != 0:
            failed = failures(parse_ctest(output or "", names))
            held_up = output is not None and failed
            if held_up and self.pass_alone(build_dir, names, failed, timeout):
                print(
                    f"mutate: worker {self.index}: {what} that failed on a busy machine pass when"
                    f" run again alone: {', '.join(name for name, _ in failed)}",
                    flush=True,
                )
                return output
            raise RuntimeError(
                f"worker {self.index}: {what} fail without any mutant: "
                + (
                    ", ".join(f"{name} ({status})" for name, status in failed)
                    or (output or "ctest hung")[-4000:]
                )
            )
        return output

    def pass_alone(self, build_dir, names, failed, timeout):
        """Whether the tests that failed pass when run again, one at a time.
        Some tests take the time that keys are typed apart, and on a busy
        machine a test can be held up longer than a person would be."""
        numbers = sorted({names.index(name) + 1 for name, _ in failed if name in names})
        if len(numbers) != len(failed) or len(failed) > 3:
            return False
        command = self.ctest_command(timeout, stop=False, build_dir=build_dir)
        command[command.index("-j") + 1] = "1"
        tests = self.run.start(
            command + ["-I", "0,0,0," + ",".join(map(str, numbers))],
            cwd=build_dir,
            env=self.test_environment(),
        )
        output = self.run.finish(tests, 600)
        end_marked_processes(self.token)
        return output is not None and tests.returncode == 0

    def check_unmutated(self):
        """Runs the suite on the copy as it is, which must pass; the tests'
        durations order them later."""
        output = self.run_unmutated(
            self.build_dir, self.test_names, self.run.args.timeout or 300, "the tests"
        )
        for name, status, seconds in parse_ctest(output, self.test_names):
            with self.run.lock:
                self.run.durations.setdefault(name, seconds)

    def compiled_files(self):
        database = self.build_dir / "compile_commands.json"
        if not database.exists():
            return None
        files = set()
        for entry in json.loads(database.read_text()):
            path = Path(entry["directory"]) / entry["file"]
            try:
                files.add(path.resolve().relative_to(self.tree.resolve()).as_posix())
            except ValueError:
                pass
        return files

    def command(self, command, what, **options):
        options.setdefault("cwd", self.build_dir if self.build_dir.exists() else self.tree)
        process = self.run.start(command, **options)
        output = self.run.finish(process, 1800)
        if output is None or process.returncode != 0:
            raise RuntimeError(
                f"worker {self.index}: {what} failed ({' '.join(command)}):\n"
                f"{(output or 'timed out')[-4000:]}"
            )
        return output

    def test_environment(self):
        environment = dict(os.environ)
        environment[TOKEN_VARIABLE] = self.token
        return environment

    def ctest_command(self, timeout, stop=True, build_dir=None):
        command = [
            "ctest",
            "--test-dir",
            str(build_dir or self.build_dir),
            "-j",
            str(self.test_jobs),
            "--timeout",
            str(timeout),
            "--no-tests=error",
        ]
        if stop:
            command.append("--stop-on-failure")
        return command

    def place(self, path, content):
        if self.mutated is not None and self.mutated != path:
            self.restore()
        self.mutated = path
        write_fresh(self.tree / path, content)

    def restore(self):
        if self.mutated is not None:
            write_fresh(self.tree / self.mutated, self.originals[self.mutated])
            self.mutated = None

    def order_tests(self, path):
        """Writes ctest's cost data so that it starts the likeliest killers
        first, the slow tests last, and the cheap ones in between.

        ctest starts the tests that failed last time first, then the others
        by their cost, the highest first. It cannot read the cost of a test
        whose name holds a space (GoogleTest's parameterised tests: "name  #
        GetParam() = ..."); those get cost 0. So the likeliest killers are
        listed as failed last time, and the slow tests get negative costs."""
        order = self.run.test_order(path, self.test_names)
        front = set(order[: max(4, 2 * self.test_jobs)])
        durations = self.run.durations
        lines = []
        light = [
            n for n in order if n not in front and " " not in n and durations.get(n, 0) < SLOW_TEST
        ]
        slow = sorted(
            (n for n in order if n not in front and " " not in n and n not in light),
            key=lambda n: durations.get(n, 0),
        )
        lines += [f"{name} 1 {len(light) - rank}" for rank, name in enumerate(light)]
        lines += [f"{name} 1 {-1 - rank}" for rank, name in enumerate(slow)]
        lines.append("---")
        lines += [name for name in order if name in front]
        cost_file = self.build_dir / "Testing" / "Temporary" / "CTestCostData.txt"
        cost_file.parent.mkdir(parents=True, exist_ok=True)
        cost_file.write_text("\n".join(lines) + "\n")

    def build_mutant(self, mutant, text, build_dir, began):
        """Puts the mutant in place and builds it; the compiler's outcome if it fails."""
        self.place(mutant.path, mutant.apply(text).encode("utf-8", "surrogateescape"))
        build = self.run.start(
            ["cmake", "--build", str(build_dir), "-j", str(self.build_jobs)], cwd=build_dir
        )
        output = self.run.finish(build, 1800)
        if output is None or build.returncode != 0:
            error = next((line for line in (output or "").splitlines() if "error" in line), "")
            return Outcome("compiler", detail=error.strip(), seconds=time.monotonic() - began)
        return None

    def try_mutant(self, mutant, text):
        began = time.monotonic()
        failed = self.build_mutant(mutant, text, self.build_dir, began)
        if failed is not None:
            return failed
        built = time.monotonic() - began
        self.order_tests(mutant.path)
        timeout = self.run.args.timeout
        tests = self.run.start(
            self.ctest_command(timeout), cwd=self.build_dir, env=self.test_environment()
        )
        # Each test has its own limit; this one only guards against ctest
        # itself hanging.
        output = self.run.finish(tests, timeout * 3 + 120)
        end_marked_processes(self.token)
        seconds = time.monotonic() - began
        if output is None:
            return Outcome("timeout", killer="(ctest)", seconds=seconds, build_seconds=built)
        results = parse_ctest(output, self.test_names)
        failed = failures(results)
        if tests.returncode == 0 and not failed:
            # A listed survivor passes either way: the sanitize build would
            # only tell that the list could lose it.
            listed = mutant.identifier in self.run.accepted
            left_out = listed and self.run.args.sanitize_unlisted_only
            if self.run.sanitized is not None and not left_out:
                outcome = self.run.sanitized.try_survivor(mutant, text)
                outcome.seconds += seconds
                outcome.build_seconds += built
                return outcome
            return Outcome("survived", seconds=seconds, build_seconds=built)
        if not failed:
            raise RuntimeError(
                f"worker {self.index}: ctest failed with no failed test:\n{output[-4000:]}"
            )
        outcome = failed_outcome(failed, seconds, built)
        if outcome.status == "killed":
            self.run.record_kill(mutant.path, outcome.killer)
        return outcome


class SanitizedCopy(Worker):
    """The copy built with the sanitize preset, on which every worker's
    survivor is tried again, so that a memory fault or undefined behaviour
    that the release build hides counts as noticed. Survivors are few, and a
    copy costs a whole build: the workers share this one, a survivor at a
    time, and it is built when the first survivor comes."""

    def __init__(self, run, root, originals, build_jobs, test_jobs):
        super().__init__(
            "sanitize", run, root, originals, build_jobs, test_jobs, run.args.sanitize_preset
        )
        self.lock = threading.Lock()
        self.timeout = None

    def prepare(self):
        """Builds the unmutated copy, whose tests must pass; their durations
        set its time limit."""
        self.build_tree()
        listing = self.command(
            ["ctest", "--test-dir", str(self.build_dir), "--show-only=json-v1"],
            "list sanitized tests",
        )
        self.test_names = [test["name"] for test in json.loads(listing)["tests"]]
        output = self.run_unmutated(
            self.build_dir, self.test_names, 300, "the sanitize build's tests"
        )
        slowest = max(
            (seconds for _, _, seconds in parse_ctest(output, self.test_names)), default=1.0
        )
        self.timeout = max(10, math.ceil(4 * slowest))

    def try_survivor(self, mutant, text):
        """A survivor of the release build, tried here; its outcome, with the
        time spent here."""
        with self.lock:
            began = time.monotonic()
            if self.timeout is None:
                self.prepare()
            failed = self.build_mutant(mutant, text, self.build_dir, began)
            if failed is not None:
                return failed
            built = time.monotonic() - began
            tests = self.run.start(
                self.ctest_command(self.timeout), cwd=self.build_dir, env=self.test_environment()
            )
            output = self.run.finish(tests, self.timeout * 3 + 120)
            end_marked_processes(self.token)
        seconds = time.monotonic() - began
        if output is None:
            return Outcome("timeout", killer="(ctest, sanitize)", seconds=seconds)
        failed = failures(parse_ctest(output, self.test_names))
        if tests.returncode == 0 and not failed:
            return Outcome("survived", seconds=seconds, build_seconds=built)
        if not failed:
            raise RuntimeError(
                f"sanitized ctest failed with no failed test:\n{output[-4000:]}"
            )
        return failed_outcome(failed, seconds, built, " (sanitize)")


# ---------------------------------------------------------------------------
# The run


def default_jobs():
    cpus = os.cpu_count() or 1
    try:
        cpus = len(os.sched_getaffinity(0))
    except AttributeError:
        pass
    # A worker spends much of its time waiting: on tests that wait for the
    # program, on tests that hang until their time is up. One more worker
    # than CPUs keeps the CPUs busy (measured: on 2 CPUs, 3 workers try
    # mutants 1.9 times as fast as 1; on 15, 16 workers 1.3 times as fast
    # as 7).
    return cpus, cpus + 1


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def duration(seconds):
    minutes, seconds = divmod(int(round(seconds)), 60)
    hours, minutes = divmod(minutes, 60)
    if hours:
        return f"{hours}h{minutes:02d}m{seconds:02d}s"
    return f"{minutes}m{seconds:02d}s" if minutes else f"{seconds}s"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Mutation testing of src/: builds each mutant and runs the ctest suite on it."
    )
    parser.add_argument(
        "--files",
        nargs="+",
        metavar="FILE",
        help="mutate only these files of src/: paths or patterns, as src/main.cpp 'src/entry_*'",
    )
    parser.add_argument(
        "--operators",
        nargs="+",
        metavar="OPERATOR",
        choices=OPERATORS,
        help="try only the mutants of these operators: " + ", ".join(OPERATORS),
    )
    parser.add_argument(
        "--sample", type=int, metavar="N", help="try only N mutants, picked at random"
    )
    parser.add_argument(
        "--seed",
        type=int,
        help="the seed of --sample (default: drawn from the commit that ROOT has checked out, so"
        " that two runs of one commit try the same mutants; a new one, printed, outside git)",
    )
    parser.add_argument(
        "--jobs",
        type=int,
        metavar="N",
        help="worker copies that build and test at once (default: one more than the CPUs)",
    )
    parser.add_argument(
        "--timeout",
        type=float,
        metavar="SECONDS",
        help="limit on each test (default: four times the slowest test on the unmutated "
        "build, at least 10 s)",
    )
    parser.add_argument("--list-only", action="store_true", help="print the mutants and stop")
    parser.add_argument(
        "--accepted",
        type=Path,
        default=DEFAULT_ACCEPTED,
        metavar="FILE",
        help="the list of accepted survivors (default: %(default)s)",
    )
    parser.add_argument(
        "--root", type=Path, default=DEFAULT_ROOT, help="the tree to mutate (default: this one)"
    )
    parser.add_argument(
        "--work-dir",
        type=Path,
        metavar="DIR",
        help="where the worker copies and the results go (default: ROOT/build/mutation)",
    )
    parser.add_argument(
        "--preset", default="release", help="the configure preset of the workers' builds"
    )
    parser.add_argument(
        "--sanitize-preset",
        default="sanitize",
        metavar="PRESET",
        help="the configure preset that every survivor is tried on again, so that a memory"
        " fault counts as noticed (default: %(default)s, where ROOT has it; '' for none)",
    )
    parser.add_argument(
        "--sanitize-unlisted-only",
        action="store_true",
        help="try on the sanitize preset only the survivors that the list does not name: the"
        " verdict is the same, and the sanitize copy is built only for such a survivor; a listed"
        " one that the sanitize build would notice is then not reported",
    )
    parser.add_argument(
        "-v", "--verbose", action="store_true", help="print every mutant's outcome"
    )
    args = parser.parse_args(argv)
    args.root = args.root.resolve()
    if args.work_dir is None:
        args.work_dir = args.root / "build" / "mutation"
    args.work_dir = args.work_dir.resolve()
    if args.sanitize_preset and args.sanitize_preset not in configure_presets(args.root):
        args.sanitize_preset = ""
    if args.sample is not None and args.sample < 1:
        parser.error("--sample needs a positive count")
    if args.jobs is not None and args.jobs < 1:
        parser.error("--jobs needs a positive count")
    return args


def configure_presets(root):
    try:
        presets = json.loads((root / "CMakePresets.json").read_text())
    except (OSError, ValueError):
        return set()
    return {preset.get("name") for preset in presets.get("configurePresets", [])}


def commit_seed(root):
    """A seed drawn from the commit that root has checked out; None outside git."""
    try:
        commit = subprocess.run(
            ["git", "-C", str(root), "rev-parse", "HEAD"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
        return int(commit[:8], 16)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return None


def generate(args):
    paths = source_files(args.root, args.files)
    texts = {}
    mutants = []
    for path in paths:
        raw = (args.root / path).read_bytes()
        text = raw.decode("utf-8", "surrogateescape")
        texts[path] = text
        try:
            mutants += mutants_of(path, text)
        except LexError as error:
            raise UsageError(f"{path}: cannot read it: {error}") from error
    return paths, texts, mutants


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        paths, texts, mutants = generate(args)
        accepted = read_accepted(args.accepted)
    except UsageError as error:
        print(f"mutate: {error}", file=sys.stderr)
        return 2
    known = {m.identifier for m in mutants}
    stale = [
        e
        for e in accepted.values()
        if e.identifier.split(":", 1)[0] in paths and e.identifier not in known
    ]
    chosen = mutants
    if args.operators:
        chosen = [m for m in mutants if m.operator in args.operators]
    if args.list_only:
        for mutant in chosen:
            print(mutant.summary())
        print(f"{len(chosen)} mutants in {plural(len(paths), 'file')}", file=sys.stderr)
        report_stale(args, stale, sys.stderr)
        return 0
    seed = None
    if args.sample is not None and args.sample < len(chosen):
        seed = args.seed if args.seed is not None else commit_seed(args.root)
        if seed is None:
            seed = random.SystemRandom().randrange(1 << 32)
        chosen = random.Random(seed).sample(chosen, args.sample)
        # Mutants of one file one after another: a worker rebuilds less.
        order = {m.identifier: i for i, m in enumerate(mutants)}
        chosen.sort(key=lambda m: order[m.identifier])
    return run_mutants(args, paths, texts, mutants, chosen, accepted, stale, seed)


def run_mutants(args, paths, texts, mutants, chosen, accepted, stale, seed):
    if not chosen:
        print(f"mutate: no mutants in {plural(len(paths), 'file')}")
        report_stale(args, stale, sys.stdout)
        return 0
    began = time.monotonic()
    cpus, jobs = default_jobs()
    jobs = min(args.jobs or jobs, max(1, len(chosen)))
    # Tests mostly wait on the program they run, so even one CPU runs two.
    share = max(1, cpus // jobs)
    build_jobs, test_jobs = share, max(2, share)
    run = Run(args, uuid.uuid4().hex)
    run.accepted = accepted
    originals = {path: (args.root / path).read_bytes() for path in paths}
    workers = [Worker(i, run, args.root, originals, build_jobs, test_jobs) for i in range(jobs)]
    if args.sanitize_preset:
        run.sanitized = SanitizedCopy(run, args.root, originals, build_jobs, test_jobs)
    args.work_dir.mkdir(parents=True, exist_ok=True)
    # Two runs on the same copies would build each other's mutants.
    lock = open(args.work_dir / "lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"mutate: another run is using {args.work_dir}", file=sys.stderr)
        return 2
    load_history(run, args.work_dir / "results.json")
    if run.sanitized is not None:
        run.sanitized.copy_tree()
    print(
        f"mutate: {len(chosen)} of {len(mutants)} mutants in {plural(len(paths), 'file')}"
        + (f" (--sample {len(chosen)} --seed {seed})" if seed is not None else "")
        + f"; {plural(jobs, 'worker')}, each building with -j {build_jobs}"
        + f" and testing with -j {test_jobs}"
        + (
            f"; survivors{' that the list does not name' if args.sanitize_unlisted_only else ''}"
            f" tried again on the {args.sanitize_preset} preset"
            if args.sanitize_preset
            else ""
        ),
        flush=True,
    )

    queue = list(chosen)
    queue_lock = threading.Lock()
    progress = Progress(len(chosen))
    skipped = []
    prepared = threading.Semaphore(0)
    go = threading.Event()

    def work(worker):
        try:
            try:
                worker.prepare()
            finally:
                prepared.release()
            go.wait()
            if worker is not workers[0]:
                worker.check_unmutated()
            while not run.stop.is_set():
                with queue_lock:
                    if not queue:
                        return
                    mutant = queue.pop(0)
                outcome = worker.try_mutant(mutant, texts[mutant.path])
                with run.lock:
                    run.results[mutant.identifier] = outcome
                worker.log(
                    f"{outcome.status:8} {outcome.seconds:5.1f}s {mutant.summary()}"
                    f" {outcome.killer}"
                )
                progress.done(run, mutant, outcome, accepted)
        except Stopped:
            pass
        except BaseException as error:  # reported by the main thread
            with run.lock:
                run.errors.append(error)
            run.end_everything()

    handlers = {}
    interrupted = None
    threads = []
    try:
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            handlers[signum] = signal.signal(signum, raise_interrupted)
        for worker in workers:
            thread = threading.Thread(target=work, args=(worker,), daemon=True)
            threads.append(thread)
            thread.start()
        for _ in workers:
            while not prepared.acquire(timeout=0.2):
                pass
        if run.errors:
            raise run.errors[0]
        # The first copy's suite runs alone, so that its durations, and the
        # time limit drawn from them, are not those of a loaded machine.
        workers[0].check_unmutated()
        if args.timeout is None:
            slowest = max(run.durations.values(), default=1.0)
            args.timeout = max(10, math.ceil(4 * slowest))
        compiled = workers[0].compiled_files()
        if compiled is not None:
            skipped += [p for p in paths if p.endswith(".cpp") and p not in compiled]
        if skipped:
            queue[:] = [m for m in queue if m.path not in skipped]
            chosen = [m for m in chosen if m.path not in skipped]
            progress.total = len(queue)
        print(
            f"mutate: the unmutated build passes its {len(workers[0].test_names)} tests "
            f"({duration(time.monotonic() - began)} to prepare the workers); each test may take "
            f"{args.timeout:g} s"
            + (f"; not built, so not mutated: {', '.join(skipped)}" if skipped else ""),
            flush=True,
        )
        go.set()
        for thread in threads:
            while thread.is_alive():
                thread.join(0.2)
    except (Interrupted, KeyboardInterrupt) as error:
        interrupted = error if isinstance(error, Interrupted) else Interrupted(signal.SIGINT)
    except BaseException as error:
        if error not in run.errors:
            run.errors.append(error)
    finally:
        for signum in handlers:
            signal.signal(signum, signal.SIG_IGN)
        run.end_everything()
        go.set()
        for thread in threads:
            thread.join()
        for worker in workers + ([run.sanitized] if run.sanitized else []):
            worker.restore()
        for signum, handler in handlers.items():
            signal.signal(signum, handler)

    elapsed = time.monotonic() - began
    tried = [m for m in chosen if m.identifier in run.results]
    write_results(args.work_dir, tried, run.results, accepted)
    status = report(
        args, mutants, chosen, tried, run.results, accepted, stale, elapsed, jobs, seed, skipped
    )
    if run.errors and interrupted is None:
        error = run.errors[0]
        print(f"mutate: the run failed: {error}", file=sys.stderr)
        return 2
    if interrupted is not None:
        print(f"mutate: stopped by {interrupted}; the worker copies are restored", file=sys.stderr)
        return 128 + interrupted.signum
    return status


def raise_interrupted(signum, frame):
    raise Interrupted(signum)


class Progress:
    def __init__(self, total):
        self.total = total
        self.count = 0
        self.last = time.monotonic()
        self.lock = threading.Lock()

    def done(self, run, mutant, outcome, accepted):
        with self.lock:
            self.count += 1
            if outcome.status == "survived" and mutant.identifier not in accepted:
                print(f"survived: {mutant.summary()}", flush=True)
            now = time.monotonic()
            if now - self.last >= 30 or self.count == self.total:
                self.last = now
                with run.lock:
                    counts = {}
                    for result in run.results.values():
                        counts[result.status] = counts.get(result.status, 0) + 1
                print(
                    f"mutate: {self.count}/{self.total} tried; "
                    + ", ".join(
                        f"{counts.get(s, 0)} {s}"
                        for s in ("killed", "compiler", "timeout", "survived")
                    ),
                    file=sys.stderr,
                    flush=True,
                )


def load_history(run, path):
    """The killers of an earlier run, so that this one tries them first."""
    try:
        history = json.loads(path.read_text())
    except (OSError, ValueError):
        return
    for entry in history.get("mutants", []):
        if entry.get("status") == "killed" and entry.get("killer"):
            run.record_kill(entry["file"], entry["killer"])


def write_results(work_dir, tried, results, accepted):
    entries = []
    lines = [
        "# The mutants that survived the last run, each with its diff, then its line for",
        "# accepted_survivors.txt; those that the list does not name yet are commented out:",
        "# to add one, copy its line alone and say why the mutant is equivalent or changes",
        "# only speed, or write a test that notices it instead.",
        "",
    ]
    for mutant in tried:
        outcome = results[mutant.identifier]
        entries.append(
            {
                "id": mutant.identifier,
                "file": mutant.path,
                "line": mutant.line,
                "operator": mutant.operator,
                "status": outcome.status,
                "killer": outcome.killer,
                "seconds": round(outcome.seconds, 2),
                "build_seconds": round(outcome.build_seconds, 2),
            }
        )
        if outcome.status == "survived":
            listed = accepted.get(mutant.identifier)
            lines.append(f"# {mutant.path}:{mutant.line} {mutant.operator}")
            lines += ["# " + line.strip() for line in mutant.diff("").split("\n")]
            if listed:
                lines.append(f"{mutant.identifier}  {listed.reason}")
            else:
                lines.append(f"# {mutant.identifier}  WHY")
            lines.append("")
    (work_dir / "results.json").write_text(json.dumps({"mutants": entries}, indent=1) + "\n")
    (work_dir / "survivors.txt").write_text("\n".join(lines))


def report_stale(args, stale, stream):
    for entry in stale:
        print(
            f"stale entry {args.accepted.name}:{entry.line}: {entry.identifier}"
            " names no mutant any more",
            file=stream,
        )


def report(args, mutants, chosen, tried, results, accepted, stale, elapsed, jobs, seed, skipped):
    counts = {"killed": 0, "compiler": 0, "timeout": 0, "survived": 0}
    for mutant in tried:
        counts[results[mutant.identifier].status] += 1
    survivors = [m for m in tried if results[m.identifier].status == "survived"]
    explained = [m for m in survivors if m.identifier in accepted]
    unexplained = [m for m in survivors if m.identifier not in accepted]
    listed_but_killed = [
        m for m in tried if m.identifier in accepted and results[m.identifier].status != "survived"
    ]
    valid = len(tried) - counts["compiler"]
    noticed = counts["killed"] + counts["timeout"]
    print()
    print(
        f"Mutants:                     {len(tried)}"
        + (f" of {len(chosen)} chosen" if len(tried) < len(chosen) else "")
        + (f" (a sample of {len(mutants)}, seed {seed})" if seed is not None else "")
    )
    print(f"Killed by the tests:         {counts['killed']}")
    print(f"Killed by the compiler:      {counts['compiler']}")
    print(f"Timeouts (tests hung):       {counts['timeout']}")
    print(f"Survived, accepted by list:  {len(explained)}")
    print(f"Survived, unexplained:       {len(unexplained)}")
    if valid:
        print(
            f"Score:                       {100 * noticed / valid:.1f}%"
            " of the mutants that compile are noticed"
            + (
                f"; {100 * noticed / max(1, valid - len(explained)):.1f}% leaving the accepted out"
                if explained
                else ""
            )
        )
    print(f"Time:                        {duration(elapsed)} with {plural(jobs, 'worker')}")
    print(f"Survivors written to         {args.work_dir / 'survivors.txt'}")
    if skipped:
        print(f"Not built, so not mutated:   {', '.join(skipped)}")
    report_stale(args, stale, sys.stdout)
    for mutant in listed_but_killed:
        print(
            f"listed but noticed ({results[mutant.identifier].status}): {mutant.identifier} "
            f"({args.accepted.name}:{accepted[mutant.identifier].line})"
        )
    if unexplained:
        print()
        print(
            "Unexplained survivors: name each in the list with its reason,"
            " or write a test that notices it."
        )
        for mutant in unexplained:
            print(f"{mutant.identifier}  {mutant.path}:{mutant.line}  {mutant.operator}")
            print(mutant.diff())
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
