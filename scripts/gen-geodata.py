#!/usr/bin/env python3
"""Generates the cores' geographic data files: geoip.dat, geosite.dat, geoip.db, geosite.db.

Sources (all maintained outside this project, none downloaded at build time):
  - country ranges: Debian's tor-geoipdb, /usr/share/tor/geoip (IPv4, "FROM,TO,CC" with
    integer addresses) and /usr/share/tor/geoip6 (IPv6, "FROM,TO,CC" with addresses);
  - private and special-purpose ranges: the IANA special-purpose registries (list below);
  - ads: scripts/gen-geodata-ads.txt, this project's own small list.

Outputs:
  geoip.dat    v2ray 4.x GeoIPList protobuf. One entry per list, country_code in upper case
               (v2ray upper-cases the name it looks up): "PRIVATE" and every two-letter code
               of the source ("??", unassigned, is dropped). Each entry's CIDRs are merged
               and minimal.
  geosite.dat  v2ray 4.x GeoSiteList protobuf: "PRIVATE" (local-only names) and
               "CATEGORY-ADS-ALL" (the ads list). Domain type 2 (Domain: the name and its
               subdomains) or 3 (Full: that exact name).
  geoip.db     for the tunnel core, UTF-8 text: a first line "# vantiro-geoip 1", then one
               line per network "CODE CIDR" (CODE upper case as in geoip.dat, CIDR in
               address/prefix notation, IPv4 before IPv6), sorted by CODE then address.
  geosite.db   for the tunnel core, UTF-8 text: a first line "# vantiro-geosite 1", then one
               line per rule "CODE TYPE VALUE" with TYPE "domain" (name and subdomains) or
               "full" (exact name), sorted by CODE.

Usage: gen-geodata.py --out DIR [--tor-dir /usr/share/tor] [--ads FILE]
Python 3 standard library only. The output is deterministic for the same inputs.
"""

import argparse
import ipaddress
import os
import sys

PRIVATE_V4 = [
    "0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
    "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24", "192.88.99.0/24", "192.168.0.0/16",
    "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4",
    "255.255.255.255/32",
]
PRIVATE_V6 = ["::/128", "::1/128", "fc00::/7", "fe80::/10", "ff00::/8"]

# Names that only ever resolve on the local network (type, value).
PRIVATE_SITES = [
    ("full", "localhost"), ("domain", "local"), ("domain", "localhost"), ("domain", "lan"),
    ("domain", "localdomain"), ("domain", "home.arpa"), ("domain", "internal"),
    ("domain", "invalid"), ("domain", "test"),
]
SITE_TYPE = {"domain": 2, "full": 3}


# --- protobuf wire format -------------------------------------------------------------

def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def field_bytes(num, payload):
    return varint((num << 3) | 2) + varint(len(payload)) + payload


def field_varint(num, value):
    return varint(num << 3) + varint(value)


def encode_cidr(ip_bytes, prefix):
    return field_bytes(1, ip_bytes) + field_varint(2, prefix)


def encode_geoip(code, networks):
    # country_code must come first: v2ray finds an entry by peeking at its first field.
    body = bytearray(field_bytes(1, code.encode("ascii")))
    for bits, start, prefix in networks:
        body += field_bytes(2, encode_cidr(start.to_bytes(bits // 8, "big"), prefix))
    return field_bytes(1, bytes(body))


def encode_geosite(code, domains):
    body = bytearray(field_bytes(1, code.encode("ascii")))
    for kind, value in domains:
        body += field_bytes(2, field_varint(1, SITE_TYPE[kind]) + field_bytes(2, value.encode("utf-8")))
    return field_bytes(1, bytes(body))


# --- address ranges ---------------------------------------------------------------------

def range_to_cidrs(start, end, bits):
    """Minimal list of (start, prefix) networks covering [start, end]."""
    out = []
    while start <= end:
        align = (start & -start).bit_length() - 1 if start else bits
        fit = (end - start + 1).bit_length() - 1
        size = min(align, fit)
        out.append((start, bits - size))
        start += 1 << size
    return out


def merge(ranges):
    ranges.sort()
    merged = []
    for lo, hi in ranges:
        if merged and lo <= merged[-1][1] + 1:
            if hi > merged[-1][1]:
                merged[-1][1] = hi
        else:
            merged.append([lo, hi])
    return merged


def read_tor(path, v6):
    by_code = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            lo, hi, code = line.strip().split(",")
            if len(code) != 2 or not code.isalpha():
                continue  # "??": no country
            if v6:
                lo, hi = int(ipaddress.IPv6Address(lo)), int(ipaddress.IPv6Address(hi))
            else:
                lo, hi = int(lo), int(hi)
            by_code.setdefault(code.upper(), []).append((lo, hi))
    return by_code


def networks_for(v4_ranges, v6_ranges):
    nets = []
    for lo, hi in merge(list(v4_ranges)):
        nets += [(32, s, p) for s, p in range_to_cidrs(lo, hi, 32)]
    for lo, hi in merge(list(v6_ranges)):
        nets += [(128, s, p) for s, p in range_to_cidrs(lo, hi, 128)]
    return nets


def private_ranges():
    v4, v6 = [], []
    for text in PRIVATE_V4 + PRIVATE_V6:
        net = ipaddress.ip_network(text)
        (v4 if net.version == 4 else v6).append(
            (int(net.network_address), int(net.broadcast_address)))
    return v4, v6


def read_ads(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            name = line.split("#", 1)[0].strip().lower()
            if name:
                out.append(("domain", name))
    return sorted(set(out))


def cidr_text(bits, start, prefix):
    addr = ipaddress.IPv4Address(start) if bits == 32 else ipaddress.IPv6Address(start)
    return f"{addr}/{prefix}"


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True, help="output directory")
    ap.add_argument("--tor-dir", default="/usr/share/tor", help="tor-geoipdb data directory")
    ap.add_argument("--ads", default=os.path.join(here, "gen-geodata-ads.txt"))
    args = ap.parse_args()

    v4_path, v6_path = os.path.join(args.tor_dir, "geoip"), os.path.join(args.tor_dir, "geoip6")
    for p in (v4_path, v6_path, args.ads):
        if not os.path.isfile(p):
            sys.exit(f"gen-geodata: missing input {p} (install the Debian package tor-geoipdb)")

    v4, v6 = read_tor(v4_path, False), read_tor(v6_path, True)
    lists = {}
    pv4, pv6 = private_ranges()
    lists["PRIVATE"] = networks_for(pv4, pv6)
    for code in sorted(set(v4) | set(v6)):
        lists[code] = networks_for(v4.get(code, []), v6.get(code, []))
    if "CN" not in lists or len(lists) < 100:
        sys.exit("gen-geodata: the country source looks incomplete")

    sites = {"PRIVATE": PRIVATE_SITES, "CATEGORY-ADS-ALL": read_ads(args.ads)}

    os.makedirs(args.out, exist_ok=True)
    order = sorted(lists)
    write_atomically(os.path.join(args.out, "geoip.dat"),
                     b"".join(encode_geoip(c, lists[c]) for c in order))
    write_atomically(os.path.join(args.out, "geosite.dat"),
                     b"".join(encode_geosite(c, sites[c]) for c in sorted(sites)))

    lines = ["# vantiro-geoip 1"]
    for c in order:
        lines += [f"{c} {cidr_text(*n)}" for n in lists[c]]
    write_atomically(os.path.join(args.out, "geoip.db"), ("\n".join(lines) + "\n").encode())
    lines = ["# vantiro-geosite 1"]
    for c in sorted(sites):
        lines += [f"{c} {kind} {value}" for kind, value in sites[c]]
    write_atomically(os.path.join(args.out, "geosite.db"), ("\n".join(lines) + "\n").encode())


if __name__ == "__main__":
    main()
