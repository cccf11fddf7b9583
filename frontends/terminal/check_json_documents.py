#!/usr/bin/env python3
"""Validates every JSON document the terminal front end's tests kept against the published schema.

    check_json_documents.py SCHEMA FOLDER

The tests keep each document they got from the program in FOLDER (one .json file each, named after
the test). The schema itself is checked first. Exit status 0 when every document is valid, 1 when
one is not or cannot be read, 2 when the schema is not a valid Draft 7 schema.
"""
import json
import pathlib
import sys

import jsonschema


def main() -> int:
    schema_path, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    schema = json.loads(schema_path.read_text(encoding="utf-8"))
    try:
        jsonschema.Draft7Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"{schema_path}: not a valid schema: {error.message}")
        return 2
    validator = jsonschema.Draft7Validator(schema)

    files = sorted(folder.glob("*.json")) if folder.is_dir() else []
    failed = 0
    for path in files:
        try:
            # The program writes UTF-8 and nothing JSON leaves undefined (no NaN, no duplicate keys).
            document = json.loads(path.read_bytes().decode("utf-8"), parse_constant=reject,
                                  object_pairs_hook=no_duplicates)
        except (UnicodeDecodeError, ValueError) as error:
            print(f"{path.name}: not a JSON document: {error}")
            failed += 1
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors:
            error = deepest(error)
            where = "/" + "/".join(str(p) for p in error.absolute_path)
            message = error.message if len(error.message) < 200 else error.message[:200] + "..."
            print(f"{path.name}: {where}: {message}")
        failed += bool(errors)
    print(f"{len(files)} documents checked against {schema_path.name}, {failed} invalid")
    return 1 if failed else 0


def deepest(error):
    """Of "null or a report" and the like, what is wrong with the value as a report: the sub-error
    furthest into the document, and of those one that is not "is not null"."""
    while error.context:
        error = max(error.context, key=lambda e: (len(e.absolute_path), e.validator != "type"))
    return error


def reject(constant: str):
    raise ValueError(f"{constant} is not JSON")


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    duplicates = {key for key in keys if keys.count(key) > 1}
    if duplicates:
        raise ValueError(f"duplicate keys {sorted(duplicates)}")
    return dict(pairs)


if __name__ == "__main__":
    sys.exit(main())
