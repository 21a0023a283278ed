#!/usr/bin/env python3
"""Writes reference.jsonl: for each command line of corpus.jsonl, the programs that a reference shell
parser finds in it, for the differential test of the POSIX command-line driver.

The reference is Debian's shfmt (`apt-get install shfmt`), whose `--to-json` prints the syntax tree
of a bash script. Every call in the tree names a program. Where the program is a shell given a
command text (an option cluster holding "c", then the first operand) or sudo (options, then the
command), the command text or the rest of the call is read again the same way. A program named by
a word with an expansion ($x, $(...)) is left out: its name exists only at run time. Every line must
also be one that bash reads without a syntax error (`bash -n`).

Run from this directory after changing the corpus: python3 reference.py
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHELLS = {"sh", "bash", "dash", "ash", "ksh", "ksh93", "mksh", "lksh", "pdksh", "oksh", "zsh", "yash", "posh",
          "rbash", "csh", "tcsh", "fish"}
MULTI_CALL = {"busybox", "toybox"}
SUDO_VALUED = set("gpuUCrtThDR")
SUDO_VALUED_LONG = {"user", "group", "prompt", "role", "type", "host", "chdir", "chroot", "close-from",
                    "command-timeout", "other-user"}


def tree(text):
    run = subprocess.run(["shfmt", "-ln", "bash", "--to-json"], input=text.encode(), capture_output=True)
    if run.returncode != 0:
        raise ValueError(run.stderr.decode().strip())
    return json.loads(run.stdout)


def bash_reads(text):
    return subprocess.run(["bash", "--norc", "--noprofile", "-n", "-c", text], capture_output=True).returncode == 0


def unescape(lit, double_quoted):
    out, i = [], 0
    while i < len(lit):
        c = lit[i]
        if c == "\\" and i + 1 < len(lit):
            n = lit[i + 1]
            if n == "\n":
                i += 2
                continue
            if not double_quoted or n in '$`"\\':
                out.append(n)
                i += 2
                continue
        out.append(c)
        i += 1
    return "".join(out)


def value(word):
    """The word after quote removal, or None when a part of it is only known at run time."""
    out = []
    for part in word.get("Parts", []):
        kind = part["Type"]
        if kind == "Lit":
            out.append(unescape(part["Value"], False))
        elif kind == "SglQuoted" and not part.get("Dollar"):
            out.append(part.get("Value", ""))
        elif kind == "DblQuoted" and not part.get("Dollar"):
            for inner in part.get("Parts", []):
                if inner["Type"] != "Lit":
                    return None
                out.append(unescape(inner["Value"], True))
        else:
            return None
    return "".join(out)


def last_segment(name):
    return name.rsplit("/", 1)[-1]


def shell_command_text(args):
    command_text = False
    i = 0
    while i < len(args):
        v = value(args[i])
        if v is None:
            return None
        if v == "--":
            return value(args[i + 1]) if command_text and i + 1 < len(args) else None
        if len(v) < 2 or v[0] not in "-+":
            return v if command_text else None
        if v.startswith("--"):
            i += 2 if v in ("--rcfile", "--init-file") else 1
            continue
        for j, c in enumerate(v[1:], 1):
            if c == "c" and v[0] == "-":
                command_text = True
            if c in "oO":
                if j + 1 == len(v):
                    i += 1
                break
        i += 1
    return None


def sudo_command(args):
    i = 0
    while i < len(args):
        v = value(args[i])
        if v is None:
            return args[i:]
        if v == "--":
            return args[i + 1:]
        if len(v) < 2 or v[0] != "-":
            return args[i:]
        if v.startswith("--"):
            name = v[2:].split("=", 1)[0]
            i += 2 if "=" not in v and name in SUDO_VALUED_LONG else 1
            continue
        for j, c in enumerate(v[1:], 1):
            if c in SUDO_VALUED:
                if j + 1 == len(v):
                    i += 1
                break
        i += 1
    return []


def call(args, found):
    """Records the program of a call and reads what it runs."""
    while args:
        name = value(args[0])
        if name is None:
            return
        program = last_segment(name)
        found.append(program)
        rest = args[1:]
        if program in MULTI_CALL and rest:
            applet = value(rest[0])
            if applet is None or last_segment(applet) not in SHELLS:
                return
            program, rest = last_segment(applet), rest[1:]
        if program in SHELLS:
            text = shell_command_text(rest)
            if text is not None:
                try:
                    programs(text, found)
                except ValueError:
                    pass  # the shell would not read it either, and runs nothing of it
            return
        if program != "sudo":
            return
        args = sudo_command(rest)
        # Assignments before sudo's command set its environment.
        while args and (value(args[0]) or "").partition("=")[0].isidentifier() and "=" in (value(args[0]) or ""):
            args = args[1:]


def walk(node, found):
    stack = [node]
    while stack:
        n = stack.pop()
        if isinstance(n, list):
            stack.extend(reversed(n))
        elif isinstance(n, dict):
            if n.get("Type") == "CallExpr" and n.get("Args"):
                call(n["Args"], found)
            stack.extend(reversed([v for v in n.values() if isinstance(v, (dict, list))]))


def programs(text, found):
    walk(tree(text), found)


def main():
    entries = []
    rejected = []
    with open(os.path.join(HERE, "corpus.jsonl"), encoding="utf-8") as corpus:
        for raw in corpus:
            raw = raw.rstrip("\n")
            if not raw or raw.startswith("//"):
                continue
            line = json.loads(raw)
            if not bash_reads(line):
                rejected.append(line)
                continue
            found = []
            programs(line, found)
            entries.append({"line": line, "programs": sorted(set(found))})
    with open(os.path.join(HERE, "reference.jsonl"), "w", encoding="utf-8") as out:
        for e in entries:
            out.write(json.dumps(e, ensure_ascii=False) + "\n")
    if rejected:
        sys.exit("bash does not read: " + ", ".join(repr(r) for r in rejected))
    print(f"{len(entries)} lines")


if __name__ == "__main__":
    main()
