<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>DepthTable</name>
    <message>
        <source>Remain Original</source>
        <translation>Mantener original</translation>
    </message>
    <message>
        <source>1 bit per pixel</source>
        <translation>1 bit por píxel</translation>
    </message>
    <message>
        <source>2 bit per pixel</source>
        <translation>2 bits por píxel</translation>
    </message>
    <message>
        <source>3 bit per pixel</source>
        <translation>3 bits por píxel</translation>
    </message>
    <message>
        <source>4 bit per pixel</source>
        <translation>4 bits por píxel</translation>
    </message>
    <message>
        <source>5 bit per pixel</source>
        <translation>5 bits por píxel</translation>
    </message>
    <message>
        <source>6 bit per pixel</source>
        <translation>6 bits por píxel</translation>
    </message>
    <message>
        <source>7 bit per pixel</source>
        <translation>7 bits por píxel</translation>
    </message>
    <message>
        <source>8 bit per pixel</source>
        <translation>8 bits por píxel</translation>
    </message>
    <message>
        <source>24 bit per pixel</source>
        <translation>24 bits por píxel</translation>
    </message>
</context>
<context>
    <name>FormatTable</name>
    <message>
        <source>Remain Original Format</source>
        <translation>Mantener formato original</translation>
    </message>
    <message>
        <source>BMP files</source>
        <translation>Archivos BMP</translation>
    </message>
    <message>
        <source>GIF files</source>
        <translation>Archivos GIF</translation>
    </message>
    <message>
        <source>JPG files</source>
        <translation>Archivos JPG</translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation>Archivos PNG</translation>
    </message>
    <message>
        <source>ICO CUR files</source>
        <translation>Archivos ICO/CUR</translation>
    </message>
    <message>
        <source>TIF files</source>
        <translation>Archivos TIF</translation>
    </message>
    <message>
        <source>TGA files</source>
        <translation>Archivos TGA</translation>
    </message>
    <message>
        <source>PCX files</source>
        <translation>Archivos PCX</translation>
    </message>
    <message>
        <source>JPC files</source>
        <translation>Archivos JPC</translation>
    </message>
    <message>
        <source>PGX files</source>
        <translation>Archivos PGX</translation>
    </message>
    <message>
        <source>PNM files</source>
        <translation>Archivos PNM</translation>
    </message>
    <message>
        <source>WBMP files</source>
        <translation>Archivos WBMP</translation>
    </message>
    <message>
        <source>JP2 files</source>
        <translation>Archivos JP2</translation>
    </message>
    <message>
        <source>WMF EMF files</source>
        <translation>Archivos WMF/EMF</translation>
    </message>
    <message>
        <source>WEBP files</source>
        <translation>Archivos WEBP</translation>
    </message>
    <message>
        <source>AVIF files</source>
        <translation>Archivos AVIF</translation>
    </message>
    <message>
        <source>HEIF files</source>
        <translation>Archivos HEIF</translation>
    </message>
    <message>
        <source>JPEG XL files</source>
        <translation>Archivos JPEG XL</translation>
    </message>
</context>
<context>
    <name>ResizerTable</name>
    <message>
        <source>No Resize</source>
        <translation>Sin redimensionar</translation>
    </message>
    <message>
        <source>In Percentage Wise</source>
        <translation>En porcentaje</translation>
    </message>
    <message>
        <source>Exact Size</source>
        <translation>Tamaño exacto</translation>
    </message>
    <message>
        <source>Fixed Width</source>
        <translation>Ancho fijo</translation>
    </message>
    <message>
        <source>Fixed Height</source>
        <translation>Alto fijo</translation>
    </message>
    <message>
        <source>Best Fit</source>
        <translation>Mejor ajuste</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Choose a source and a destination folder</source>
        <translation>Elija una carpeta de origen y una de destino</translation>
    </message>
    <message>
        <source>Source folder not found</source>
        <translation>No se encuentra la carpeta de origen</translation>
    </message>
    <message>
        <source>Destination folder could not be created</source>
        <translation>No se pudo crear la carpeta de destino</translation>
    </message>
    <message>
        <source>A folder path is longer than %1 bytes</source>
        <translation>Una ruta de carpeta supera los %1 bytes</translation>
    </message>
    <message>
        <source>Stopped: the destination folder cannot be written (%1)</source>
        <translation>Detenido: no se puede escribir en la carpeta de destino (%1)</translation>
    </message>
    <message>
        <source>The source folder holds no files</source>
        <translation>La carpeta de origen no contiene archivos</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled, converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Cancelado, convertidos: %1 de %n archivo</numerusform>
            <numerusform>Cancelado, convertidos: %1 de %n archivos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Convertidos: %1 de %n archivo</numerusform>
            <numerusform>Convertidos: %1 de %n archivos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped (output exists)</source>
        <translation>
            <numerusform>%n omitido (el resultado ya existe)</numerusform>
            <numerusform>%n omitidos (el resultado ya existe)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be converted</source>
        <translation>
            <numerusform>%n fallido</numerusform>
            <numerusform>%n fallidos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n damaged, decoded in part</source>
        <translation>
            <numerusform>%n dañado, decodificado en parte</numerusform>
            <numerusform>%n dañados, decodificados en parte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n output replaced</source>
        <translation>
            <numerusform>%n resultado reemplazado</numerusform>
            <numerusform>%n resultados reemplazados</numerusform>
        </translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1: its output %2 was replaced by that of %3</source>
        <translation>%1: su resultado %2 fue reemplazado por el de %3</translation>
    </message>
    <message>
        <source>could not be converted</source>
        <translation>no se pudo convertir</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>pictavor::CAboutDlg</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Pictavor icon</source>
        <translation>Icono de Pictavor</translation>
    </message>
    <message>
        <source>Pictavor v1.5

Copyright (C) Brenholt

Released under the MIT licence</source>
        <translation>Pictavor v1.5

Copyright (C) Brenholt

Licencia MIT</translation>
    </message>
</context>
<context>
    <name>pictavor::CFolderDlg</name>
    <message>
        <source>Please, choose folder.</source>
        <translation>Elija una carpeta.</translation>
    </message>
</context>
<context>
    <name>pictavor::CMainFrame</name>
    <message>
        <source>A conversion is running. Close anyway?</source>
        <translation>Hay una conversión en curso. ¿Cerrar de todos modos?</translation>
    </message>
    <message>
        <source>Closing cancels it: the file being converted is finished, no other is started.</source>
        <translation>Al cerrar se cancela: el archivo en curso se termina y no se empieza ningún otro.</translation>
    </message>
    <message>
        <source>&amp;Cancel and close</source>
        <translation>&amp;Cancelar y cerrar</translation>
    </message>
    <message>
        <source>&amp;Keep converting</source>
        <translation>&amp;Seguir convirtiendo</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelDestination</name>
    <message>
        <source>Destination Folder</source>
        <translation>Carpeta de destino</translation>
    </message>
    <message>
        <source>Destination Folder path</source>
        <translation>Ruta de la carpeta de destino</translation>
    </message>
    <message>
        <source>Choose Destination Folder</source>
        <translation>Elegir la carpeta de destino</translation>
    </message>
    <message>
        <source>Browse for the destination folder</source>
        <translation>Buscar la carpeta de destino</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Navigate to the destination folder</source>
        <translation>Ir a la carpeta de destino</translation>
    </message>
    <message>
        <source>Open the destination folder in the file manager</source>
        <translation>Abrir la carpeta de destino en el gestor de archivos</translation>
    </message>
    <message>
        <source>Navigate to destination folder after conversion</source>
        <translation>Abrir la carpeta de destino tras la conversión</translation>
    </message>
    <message>
        <source>Destination Format:</source>
        <translation>Formato de destino:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Calidad:</translation>
    </message>
    <message>
        <source>When a file exists:</source>
        <translation>Si un archivo existe:</translation>
    </message>
    <message>
        <source>Replace an output file that exists, skip the picture, or keep both by saving &quot;name (1)&quot;, &quot;name (2)&quot;, ...</source>
        <translation>Reemplazar un archivo de salida existente, omitir la imagen o conservar ambos guardando «nombre (1)», «nombre (2)», ...</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Reemplazar</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Conservar ambos</translation>
    </message>
    <message>
        <source>Turn photos upright</source>
        <translation>Enderezar las fotos</translation>
    </message>
    <message>
        <source>Turn the pixels as the photo&apos;s EXIF orientation says it is shown</source>
        <translation>Girar los píxeles tal como la orientación EXIF de la foto indica que se muestra</translation>
    </message>
    <message>
        <source>Convert colours to sRGB</source>
        <translation>Convertir los colores a sRGB</translation>
    </message>
    <message>
        <source>Convert every picture to sRGB and save it without its colour profile; otherwise only pictures whose format cannot carry their profile are converted</source>
        <translation>Convertir cada imagen a sRGB y guardarla sin su perfil de color; si no, solo se convierten las imágenes cuyo formato no puede llevar su perfil</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Fondo:</translation>
    </message>
    <message>
        <source>What transparent parts become in formats without transparency (JPEG, PCX, ...)</source>
        <translation>En qué se convierten las partes transparentes en los formatos sin transparencia (JPEG, PCX, ...)</translation>
    </message>
    <message>
        <source>Keep metadata</source>
        <translation>Conservar los metadatos</translation>
    </message>
    <message>
        <source>Keep the photos&apos; EXIF (date, camera, position), XMP and colour profile</source>
        <translation>Conservar el EXIF (fecha, cámara, posición), el XMP y el perfil de color de las fotos</translation>
    </message>
    <message>
        <source>Remove location (GPS)</source>
        <translation>Quitar la ubicación (GPS)</translation>
    </message>
    <message>
        <source>Leave out only where the photo was taken; the rest is kept</source>
        <translation>Omitir solo dónde se tomó la foto; el resto se conserva</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelEffects</name>
    <message>
        <source>Effects</source>
        <translation>Efectos</translation>
    </message>
    <message>
        <source>Set Color Depth:</source>
        <translation>Profundidad de color:</translation>
    </message>
    <message>
        <source>Normalize contrast</source>
        <translation>Normalizar el contraste</translation>
    </message>
    <message>
        <source>Create negative</source>
        <translation>Crear negativo</translation>
    </message>
    <message>
        <source>Gray Scaling</source>
        <translation>Escala de grises</translation>
    </message>
    <message>
        <source>Mirror effect</source>
        <translation>Efecto espejo</translation>
    </message>
    <message>
        <source>Flip effect</source>
        <translation>Voltear</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelRenaming</name>
    <message>
        <source>Renaming</source>
        <translation>Cambio de nombre</translation>
    </message>
    <message>
        <source>Output file name template</source>
        <translation>Plantilla del nombre de los archivos de salida</translation>
    </message>
    <message>
        <source>Names of the outputs; the button beside it inserts fields</source>
        <translation>Nombres de los resultados; el botón de al lado inserta campos</translation>
    </message>
    <message>
        <source>Insert name token</source>
        <translation>Insertar campo de nombre</translation>
    </message>
    <message>
        <source>Choose a token to insert into the file name template</source>
        <translation>Elegir un campo para insertar en la plantilla de nombre de archivo</translation>
    </message>
    <message>
        <source>Set uppercase for result file name</source>
        <translation>Nombre del archivo resultante en mayúsculas</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelResizing</name>
    <message>
        <source>Resize Options</source>
        <translation>Opciones de tamaño</translation>
    </message>
    <message>
        <source>Resize Type:</source>
        <translation>Tipo:</translation>
    </message>
    <message>
        <source>Percentage:</source>
        <translation>Porcentaje:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ancho:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Alto:</translation>
    </message>
    <message>
        <source>Resampling:</source>
        <translation>Remuestreo:</translation>
    </message>
    <message>
        <source>Nearest neighbour keeps exact pixels; Smooth (Lanczos) averages them, so reduced photos are not jagged</source>
        <translation>Vecino más cercano conserva los píxeles exactos; Suave (Lanczos) los promedia, para que las fotos reducidas no queden dentadas</translation>
    </message>
    <message>
        <source>Nearest neighbour</source>
        <translation>Vecino más cercano</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Suave</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelSource</name>
    <message>
        <source>Source Folder</source>
        <translation>Carpeta de origen</translation>
    </message>
    <message>
        <source>Source Folder path</source>
        <translation>Ruta de la carpeta de origen</translation>
    </message>
    <message>
        <source>Choose Source Folder</source>
        <translation>Elegir la carpeta de origen</translation>
    </message>
    <message>
        <source>Browse for the source folder</source>
        <translation>Buscar la carpeta de origen</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Navigate to the source folder</source>
        <translation>Ir a la carpeta de origen</translation>
    </message>
    <message>
        <source>Open the source folder in the file manager</source>
        <translation>Abrir la carpeta de origen en el gestor de archivos</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Incluir subcarpetas</translation>
    </message>
    <message>
        <source>Also convert the files of every subfolder (links to folders are not followed, and a destination inside the source folder is left out)</source>
        <translation>Convertir también los archivos de cada subcarpeta (no se siguen los enlaces a carpetas y se excluye un destino dentro de la carpeta de origen)</translation>
    </message>
    <message>
        <source>Recreate folder structure</source>
        <translation>Recrear la estructura de carpetas</translation>
    </message>
    <message>
        <source>Put each subfolder&apos;s outputs into the same subfolder of the destination; otherwise all go into the destination folder itself</source>
        <translation>Poner los resultados de cada subcarpeta en la misma subcarpeta del destino; si no, todos van a la propia carpeta de destino</translation>
    </message>
</context>
<context>
    <name>pictavor::CRenameMenu</name>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Original Image Title</source>
        <translation>Título de la imagen original</translation>
    </message>
    <message>
        <source>Original Image Extension</source>
        <translation>Extensión de la imagen original</translation>
    </message>
    <message>
        <source>Result Image Extension</source>
        <translation>Extensión de la imagen resultante</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Contador</translation>
    </message>
    <message>
        <source>Counter (2 digits)</source>
        <translation>Contador (2 dígitos)</translation>
    </message>
    <message>
        <source>Counter (3 digits)</source>
        <translation>Contador (3 dígitos)</translation>
    </message>
    <message>
        <source>Counter (4 digits)</source>
        <translation>Contador (4 dígitos)</translation>
    </message>
    <message>
        <source>Final bits per pixel</source>
        <translation>Bits por píxel finales</translation>
    </message>
    <message>
        <source>Requested bits per pixel</source>
        <translation>Bits por píxel solicitados</translation>
    </message>
</context>
<context>
    <name>pictavor::CRunReportDlg</name>
    <message>
        <source>Files not converted</source>
        <translation>Archivos no convertidos</translation>
    </message>
    <message>
        <source>Files and reasons</source>
        <translation>Archivos y motivos</translation>
    </message>
</context>
<context>
    <name>pictavor::CView</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>pictavor::ColourButton</name>
    <message>
        <source>Background colour %1: choose another</source>
        <translation>Color de fondo %1: elegir otro</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Fondo</translation>
    </message>
</context>
<context>
    <name>pictavor::ControlPanelDlg</name>
    <message>
        <source>Conversion</source>
        <translation>Conversión</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;Acerca de...</translation>
    </message>
    <message>
        <source>P&amp;resets</source>
        <translation>P&amp;reajustes</translation>
    </message>
    <message>
        <source>Apply, save, rename or delete named sets of settings</source>
        <translation>Aplicar, guardar, renombrar o eliminar conjuntos de ajustes con nombre</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>&amp;Details...</source>
        <translation>&amp;Detalles...</translation>
    </message>
    <message>
        <source>List the files of the last run that failed or were damaged</source>
        <translation>Listar los archivos de la última ejecución que fallaron o estaban dañados</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; applied.</source>
        <translation>Preajuste «%1» aplicado.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) in the source folder would be replaced by their converted copies.</source>
        <translation>
            <numerusform>%n archivo de la carpeta de origen se reemplazaría por su copia convertida.</numerusform>
            <numerusform>%n archivos de la carpeta de origen se reemplazarían por sus copias convertidas.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Reemplazar</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>Carpeta no encontrada</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3</source>
        <translation>Archivo %1 de %2 — %3</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3 — less than a minute left</source>
        <translation>Archivo %1 de %2 — %3 — queda menos de un minuto</translation>
    </message>
    <message numerus="yes">
        <source>File %1 of %2 — %3 — about %n min left</source>
        <translation>
            <numerusform>Archivo %1 de %2 — %3 — queda cerca de %n min</numerusform>
            <numerusform>Archivo %1 de %2 — %3 — quedan cerca de %n min</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 — %3</source>
        <translation>%1 de %2 — %3</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>&amp;Vista previa</translation>
    </message>
    <message>
        <source>Show a picture of the source folder before and after the current settings</source>
        <translation>Mostrar una imagen de la carpeta de origen antes y después de los ajustes actuales</translation>
    </message>
</context>
<context>
    <name>pictavor::PresetMenu</name>
    <message>
        <source>Presets</source>
        <translation>Preajustes</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; holds settings this version does not know: %2. They were left out.</source>
        <translation>El preajuste «%1» contiene ajustes que esta versión no conoce: %2. Se han omitido.</translation>
    </message>
    <message>
        <source>Apply the preset &quot;%1&quot;</source>
        <translation>Aplicar el preajuste «%1»</translation>
    </message>
    <message>
        <source>No presets yet</source>
        <translation>Aún no hay preajustes</translation>
    </message>
    <message>
        <source>&amp;Save as preset...</source>
        <translation>&amp;Guardar como preajuste...</translation>
    </message>
    <message>
        <source>&amp;Rename preset</source>
        <translation>&amp;Renombrar preajuste</translation>
    </message>
    <message>
        <source>&amp;Delete preset</source>
        <translation>&amp;Eliminar preajuste</translation>
    </message>
    <message>
        <source>Save as preset</source>
        <translation>Guardar como preajuste</translation>
    </message>
    <message>
        <source>Name of the preset:</source>
        <translation>Nombre del preajuste:</translation>
    </message>
    <message>
        <source>Replace the preset &quot;%1&quot;?</source>
        <translation>¿Reemplazar el preajuste «%1»?</translation>
    </message>
    <message>
        <source>The preset could not be saved.</source>
        <translation>No se pudo guardar el preajuste.</translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation>Renombrar preajuste</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Nombre nuevo:</translation>
    </message>
    <message>
        <source>The preset could not be renamed: is &quot;%1&quot; taken?</source>
        <translation>No se pudo renombrar el preajuste: ¿ya existe «%1»?</translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation>¿Eliminar el preajuste «%1»?</translation>
    </message>
</context>
<context>
    <name>pictavor::PreviewWindow</name>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 píxeles</translation>
    </message>
    <message>
        <source>Pictavor Preview</source>
        <translation>Vista previa de Pictavor</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>&amp;Picture:</source>
        <translation>&amp;Imagen:</translation>
    </message>
    <message>
        <source>Picture to preview</source>
        <translation>Imagen para la vista previa</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Antes</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Después</translation>
    </message>
    <message>
        <source>The picture as it is</source>
        <translation>La imagen tal como es</translation>
    </message>
    <message>
        <source>The picture as converted</source>
        <translation>La imagen convertida</translation>
    </message>
    <message>
        <source>Name and size of the picture as it is</source>
        <translation>Nombre y tamaño de la imagen tal como es</translation>
    </message>
    <message>
        <source>Name and size of the converted picture</source>
        <translation>Nombre y tamaño de la imagen convertida</translation>
    </message>
    <message>
        <source>Estimate of the whole run</source>
        <translation>Estimación de toda la ejecución</translation>
    </message>
    <message>
        <source>Preview status</source>
        <translation>Estado de la vista previa</translation>
    </message>
    <message>
        <source>Updating the preview...</source>
        <translation>Actualizando la vista previa...</translation>
    </message>
    <message>
        <source>The source folder does not exist.</source>
        <translation>La carpeta de origen no existe.</translation>
    </message>
    <message>
        <source>The source folder holds no files to convert.</source>
        <translation>La carpeta de origen no contiene archivos para convertir.</translation>
    </message>
    <message>
        <source>%1
Cannot be read: %2</source>
        <translation>%1
No se puede leer: %2</translation>
    </message>
    <message>
        <source>%1
%2, %3</source>
        <translation>%1
%2, %3</translation>
    </message>
    <message>
        <source>Cannot be converted: %1</source>
        <translation>No se puede convertir: %1</translation>
    </message>
    <message>
        <source>%1
%2, %3
Exists already: it is skipped.</source>
        <translation>%1
%2, %3
Ya existe: se omite.</translation>
    </message>
    <message numerus="yes">
        <source>Whole run: about %1 from %2 in %n file(s).</source>
        <translation>
            <numerusform>Ejecución completa: unos %1 a partir de %2 en %n archivo.</numerusform>
            <numerusform>Ejecución completa: unos %1 a partir de %2 en %n archivos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Estimated from %n converted file(s).</source>
        <translation>
            <numerusform>Estimado a partir de %n archivo convertido.</numerusform>
            <numerusform>Estimado a partir de %n archivos convertidos.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pictavor::QualityBox</name>
    <message>
        <source>Quality</source>
        <translation>Calidad</translation>
    </message>
    <message>
        <source>1 (smallest file) to 100 (best picture) for JPEG, WebP, AVIF, HEIC and JPEG XL; Default leaves each format its own</source>
        <translation>1 (archivo más pequeño) a 100 (mejor imagen) para JPEG, WebP, AVIF, HEIC y JPEG XL; Por defecto deja a cada formato el suyo</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Por defecto (%1)</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Por defecto</translation>
    </message>
</context>
<context>
    <name>pictavor::UpDownControl</name>
    <message>
        <source>Increase %1</source>
        <translation>Aumentar %1</translation>
    </message>
    <message>
        <source>Decrease %1</source>
        <translation>Reducir %1</translation>
    </message>
</context>
</TS>
