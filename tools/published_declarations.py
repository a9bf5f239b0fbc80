#!/usr/bin/env python3
"""Counts where each published value of the shooting workspace model is declared in Mac/.

A declaration is every place a reader must keep in step when the value is added, renamed or dropped:
a member or reference of a Published type named after it (its storage, a public reference to it, a
topic View's reference, a PublishedBy member), a View initialiser in a workspace constructor (`.name = name_,`), the routing table's
`owns:` lists in the model's class comment, the model's `ownValues()` tuple and a key-path row
(`X(name, …)`). A key-path row whose type the compiler takes from the value itself (`X(name, owner)`)
is printed apart: it cannot compile once the value is dropped or renamed, so it is not kept by hand.

Usage: tools/published_declarations.py [tree]   (default: this tree). Prints one line per value, then
the maximum and the total.
"""

import pathlib
import re
import sys

# The model's published values: its own, the selection's, the filters', the history's and the intake's.
VALUES = """
session availability sourceRelayConnected diagnosticFileCount receivedCount transferringCount errorCount
sessionTotal sessionQueued sessionRemaining comparisonExcludedVideos liveGroupBrowse liveGroupBrowseEnabled
attributeBrowse liveAttributeCatalog destinationLabel cameraStatusTitle workspaceSuppressed advanceAfterRating
filmstrip filmstripItems selectedPhotoID selectedPhotoIDs followLatest
reviewFilter selectionFilter liveSelections liveSelectionCursors liveSelectionComparisons filmstripSort
filmstripGroupingModes
reviewingLiveSessionID liveReviewTitle photoCrops referenceCatalog selectedReferenceIDs activeReferenceID
latestPreviewURL liveOriginalCount latestReceivedPhotoID
""".split()


MODEL_FILES = re.compile(
    r"Mac/Workspace/(ImageCaptureBackgroundShootingService\w*|ShootingWorkspaceModelValues"
    r"|ShootingWorkspace(Selection|Filters|History|Intake|Marks|Order))\.[ch]pp$")


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def owns_lists(header):
    """The words after each `owns:` of the routing table, continuation lines included."""
    words = []
    lines = header.splitlines()
    for i, line in enumerate(lines):
        if "owns:" not in line or not line.lstrip().startswith("//"):
            continue
        text = line.split("owns:", 1)[1]
        for more in lines[i + 1:]:
            if re.match(r"^\s*// {16}\S", more) and "()" not in more.split()[1]:
                text += " " + more.lstrip("/ ")
            else:
                break
        words += re.findall(r"\w+", text)
    return words


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    sources = sorted(p for p in (root / "Mac").rglob("*") if p.suffix in (".hpp", ".cpp"))
    texts = {p: p.read_text(encoding="utf-8", errors="replace") for p in sources}
    model_header = root / "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
    owned = owns_lists(texts.get(model_header, ""))
    tuple_names = []
    for text in texts.values():
        for body in re.findall(r"auto ownValues\(\)\s*\{(.*?)\n  \}", text, re.S):
            tuple_names += re.findall(r"(\w+)_\b", body)
    counts = {}
    computed = {}
    for name in VALUES:
        declared = re.compile(r"\b(?:Published|PublishedBy|Value)<[^;]*>\s*&?\s+" + name + r"_?\s*[{;]")
        initialiser = re.compile(r"\." + name + r"_? = (?:" + name + r"_?|\*this)\b")
        typed_row = re.compile(r"\bX\(" + name + r", [^,()]+(?:<[^>]*>)?, \w+\)")
        computed_row = re.compile(r"\bX\(" + name + r", \w+\)")
        n = 0
        c = 0
        for path, text in texts.items():
            code = strip_comments(text)
            n += len(typed_row.findall(text))
            # The model's and its topics' own files; other objects' values of the same name (the camera
            # service's, the edits') are not the model's.
            if MODEL_FILES.match(path.relative_to(root).as_posix()):
                n += len(declared.findall(code)) + len(initialiser.findall(code))
            c += len(computed_row.findall(text))
        n += owned.count(name) + tuple_names.count(name)
        counts[name] = n
        computed[name] = c
    for name in VALUES:
        row = f" (+{computed[name]} key-path row the compiler holds)" if computed[name] else ""
        print(f"{counts[name]:3d} {name}{row}")
    print(f"max {max(counts.values())} total {sum(counts.values())} values {len(VALUES)}")


if __name__ == "__main__":
    main()
