/* The layout of a gauge module (.gau): six sections instead of the toolchain's eight or more,
   and no section for the constants alone, so that little of the file is alignment padding.
     .text   code
     .edata  the export directory, then the constants (read-only). The linker finds the export
             directory by this section's name, so the directory entry spans the constants too; the
             two exports point into the records in .idata, outside it, so neither reads as a forwarder.
     .idata  the import tables, which the linker finds by this section's name, then the
             initialised records (both written at run time: by the loader and by the host)
     .bss    zero-initialised state (no file bytes)
     .rsrc   the resources, as windres wrote them
     .reloc  base relocations, written by the linker
   An input section that this script does not place stops the link (--orphan-handling=error). */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  .edata BLOCK(__section_alignment__) :
  {
    *(.edata)
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .idata BLOCK(__section_alignment__) :
  {
    /* The import tables in the order the loader reads them, as in the toolchain's own script. */
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes mark the end of the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    /* The initialised records follow the import tables in the same writable section: the loader
       writes the import address table, the host writes its fields of the records, and one section
       of file alignment fewer keeps the module's padding small. */
    . = ALIGN(4);
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(SORT(.bss$*))
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /* The module ships stripped (-s): debugging sections of a build with -g go too. */
  /DISCARD/ :
  {
    *(.debug*)
    *(.zdebug*)
    *(.stab*)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
