#!/usr/bin/env python3
"""Checks the Windows packaging of the files we ship (the stripped copies in the stage
folder, which the installer and the zip take):

  package-test.py resources WINE_RUN PREFIX INSPECTOR.exe PROGRAM.exe VERSION
      the program's version information and manifest, read back under Wine by the
      inspector through the calls Explorer uses
  package-test.py zip ZIP STAGE_DIR NAME...
      the zip holds exactly the named staged files, byte for byte, at its top level
  package-test.py msi MSI NEXT_MSI VERSION NEXT_VERSION
      the installer's tables: per machine, x64, the fixed upgrade code in both builds

Prints what it read and every difference; exits 1 if there is any.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

# Never changes: every release must find and replace the ones before it.
UPGRADE_CODE = "{8FFD43CE-D808-4785-94E9-702EE9071737}"

DESCRIPTIONS = {
    # The window's caption.
    "kvarza-ping.exe": "Проверка пинга серверов Кварзы",
    "kvarza-probe.exe": "Kvarza Ping command-line ICMP echo client",
}

SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
DPI_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
DPI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, expected {want!r}")


def quad(version):
    parts = version.split(".") + ["0"] * 4
    return ".".join(parts[:4])


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def check_manifest(text, version):
    root = ET.fromstring(text)
    expect("manifest root", root.tag, ASM_V1 + "assembly")
    identity = root.find(ASM_V1 + "assemblyIdentity")
    expect("manifest identity version", identity.get("version") if identity is not None else None, quad(version))
    expect("manifest identity architecture",
           identity.get("processorArchitecture") if identity is not None else None, "amd64")

    controls = [a for a in root.iter(ASM_V1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    expect("common controls dependencies", len(controls), 1)
    if controls:
        expect("common controls version", controls[0].get("version"), "6.0.0.0")
        expect("common controls key", controls[0].get("publicKeyToken"), "6595b64144ccf1df")

    # trustInfo may be written in either of two namespaces; Windows reads both.
    levels = [e for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    expect("execution levels", [(e.get("level"), e.get("uiAccess")) for e in levels], [("asInvoker", "false")])

    expect("supported systems", {e.get("Id").lower() for e in root.iter(COMPAT + "supportedOS")}, SUPPORTED_OS)

    # System aware: "true" alone (not "true/pm", per monitor); "system" where the newer
    # setting is given, since Windows 10 prefers it over the older one.
    expect("dpiAware", [e.text.strip() for e in root.iter(DPI_2005 + "dpiAware")], ["true"])
    expect("dpiAwareness", [e.text.strip().lower() for e in root.iter(DPI_2016 + "dpiAwareness")], ["system"])
    expect("settings in the v3 application element",
           len(root.findall(f"{ASM_V3}application/{ASM_V3}windowsSettings")), 1)


def resources(wine_run, prefix, inspector, program, version):
    name = os.path.basename(program)
    run = subprocess.run([wine_run, prefix, inspector, "resources", windows_path(program)],
                         capture_output=True, timeout=120)
    text = run.stdout.decode("utf-8")
    print(text)
    if run.returncode != 0:
        print(f"FAIL: the inspector exited {run.returncode}: {run.stderr.decode(errors='replace')}")
        return 1
    fields, _, manifest = text.partition("manifest:\n")
    values = {}
    for line in fields.splitlines():
        key, _, value = line.partition("=")
        values.setdefault(key, []).append(value)

    want = {
        "FixedSignature": [str(0xFEEF04BD)],
        "FixedFileVersion": [quad(version)],
        "FixedProductVersion": [quad(version)],
        "FixedFileType": ["1"],  # an application
        "Translation": ["040904B0"],  # US English, Unicode: the one the strings are under
        "ProductName": ["Kvarza Ping"],
        "CompanyName": ["Kvarza"],
        "FileDescription": [DESCRIPTIONS[name]],
        "LegalCopyright": ["© Kvarza"],
        "FileVersion": [quad(version)],
        "ProductVersion": [version],
        "OriginalFilename": [name],
        # The window sets its own icon; the program file carries none.
        "IconGroups": ["0"],
        "Manifests": ["1"],
    }
    for key, value in want.items():
        expect(key, values.get(key), value)
    if manifest:
        try:
            check_manifest(manifest.encode("utf-8"), version)
        except ET.ParseError as error:
            failures.append(f"manifest is not XML: {error}")
    else:
        failures.append("no manifest with resource id 1")


def zip_contents(archive, stage, *expected):
    with zipfile.ZipFile(archive) as z:
        names = sorted(z.namelist())
        print("\n".join(names))
        expect("files in the zip", names, sorted(expected))
        for name in set(names) & set(expected):
            with open(os.path.join(stage, name), "rb") as f:
                if z.read(name) != f.read():
                    failures.append(f"{name} in the zip differs from the staged file")


def msi_table(msi, table):
    text = subprocess.run(["msiinfo", "export", msi, table], capture_output=True,
                          text=True, check=True).stdout
    # A header of names, one of types, one naming the table; then the rows.
    return [line.split("\t") for line in text.splitlines()[3:]]


def msi(msi_file, next_file, version, next_version):
    for path, ver in ((msi_file, version), (next_file, next_version)):
        properties = dict(row[:2] for row in msi_table(path, "Property"))
        print(path, properties)
        for key, value in (("UpgradeCode", UPGRADE_CODE), ("ProductVersion", ver), ("ProductName", "Kvarza Ping"),
                           ("Manufacturer", "Kvarza"), ("ALLUSERS", "1")):
            expect(f"{os.path.basename(path)} {key}", properties.get(key), value)
        info = subprocess.run(["msiinfo", "suminfo", path], capture_output=True, text=True, check=True).stdout
        # The platform: a 64-bit package puts its files into the 64-bit Program Files.
        template = [line.split(":", 1)[1].strip() for line in info.splitlines() if line.startswith("Template:")]
        expect(f"{os.path.basename(path)} template", template, ["x64;1033"])
    codes = [dict(row[:2] for row in msi_table(p, "Property")).get("ProductCode") for p in (msi_file, next_file)]
    if codes[0] == codes[1]:
        failures.append("both installers have the same product code; the newer one could not replace the older")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    {"resources": resources, "zip": zip_contents, "msi": msi}[command](*args)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
